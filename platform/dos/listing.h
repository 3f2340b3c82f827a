// Folder listings for the case-insensitive lookup of DOS names: each
// folder is read once per run and looked at again only when a name is
// missing from it and the folder has changed since.
#pragma once

#include <string>
#include <string_view>

enum class DosListingAnswer { Found, Missing, NoneAFolder, NoFolder };
// The entry of folder named name: the exact name when the folder has it,
// else the smallest of its case-insensitive twins (so the choice does not
// depend on the order of the folder). wantFolder: folders only. Missing
// when the folder has no entry of that name, NoneAFolder when (wantFolder)
// its entries of that name are no folders, NoFolder when the folder cannot
// be read.
DosListingAnswer DosListingFind(const std::string& folder, std::string_view name, bool wantFolder, std::string& found);
// Whether folder's listing was read and the folder cannot have changed
// since (the test a miss makes: quiet since before the read, and the same
// modification time now). While it holds, every name the listing lacks is
// still missing.
bool DosListingUnchanged(const std::string& folder);
// Forgets every listing: a new run starts with none.
void DosListingsForget();
// Counts every reading and forgetting of listings: while it stays the same,
// every name gets the answer it got before.
unsigned DosListingsChanges();
