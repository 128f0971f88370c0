#pragma once

#include "ostrum/base/Status.h"
#include "ostrum/containers/Hashtable.h"
#include "ostrum/containers/Queue.h"
#include "ostrum/text/String.h"
#include "zentcommon/UsingOstrum.h"

#include <cstdint>

/// Which cues and sub-cues a command text of the processor recalls or updates. A deck carries such texts (its own
/// on-complete command, and the file names of its command entries); they are never run here, only read for the
/// numbers they name.
///
/// A text is a list of commands separated by ";" ("\;" stands for a semicolon inside a command), in any letter case.
/// A command counts when its first three words, separated by spaces, are "recall" or "update", then "cue" or
/// "subcue", then a number that begins with a digit (read like atoi, so "7abc" is 7). Everything else is skipped
/// without complaint. Plain functions, any thread.
namespace zentcommon
{

/// "cue" and "subcue" to the numbers named under them, each number once, in the order first seen. A key is there
/// only once a number was added under it. Parsing only adds, so several texts parsed into one table accumulate.
using SubcueReferences = Hashtable<String, Queue<int32_t>>;

/// Adds the numbers of every command of the text. "Out of Memory" when the table cannot grow; the commands before
/// that one stay added.
[[nodiscard]] status_t ParseSubcueCommands(const String& text, SubcueReferences& references);

/// Adds the number of one command, already split off and in lower case.
[[nodiscard]] status_t ParseSubcueCommand(const String& command, SubcueReferences& references);

} // namespace zentcommon
