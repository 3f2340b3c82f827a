// Folder listings for the case-insensitive lookup of DOS names: each
// folder is read once per run and looked at again only when a name is
// missing from it and the folder has changed since.
#pragma once

#include <string>
#include <string_view>

enum class DosListingAnswer { Found, Missing, NoFolder };
// The entry of folder named name: the exact name when the folder has it,
// else the smallest of its case-insensitive twins (so the choice does not
// depend on the order of the folder). wantFolder: folders only. NoFolder
// when the folder cannot be read.
DosListingAnswer DosListingFind(const std::string& folder, std::string_view name, bool wantFolder, std::string& found);
// Forgets every listing: a new run starts with none.
void DosListingsForget();
// Counts every reading and forgetting of listings: while it stays the same,
// every name gets the answer it got before.
unsigned DosListingsChanges();
