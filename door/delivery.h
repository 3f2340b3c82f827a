// Delivery of a message to a node's online-message file SXPAGE.<n>.
#pragma once

#include <string>

#include "door/editor.h"

// A header line with @OLMUSER@ and @OLMNODE@ replaced (case-insensitive).
std::string ReplaceHeaderMarkers(std::string line, const std::string& sender, const std::string& node);
// The whole block: header, message lines up to the last one with text,
// footer, each line ending CR LF.
std::string BuildMessageBlock(const EditorState& ed, int destNode);
// Appends the block to SystemDir\SXPAGE.<destNode> with one write, so
// blocks from several nodes never interleave.
void DeliverMessage(const EditorState& ed, int destNode);
