#pragma once

#include "ostrum/containers/Ref.h"
#include "ostrum/files/Directory.h"
#include "ostrum/text/String.h"
#include "zentcommon/UsingOstrum.h"

#include <cstdint>
#include <cstdio>

/// The settings folder: zentcommon's only run-time configuration. It lies in the user's home folder (`HOME`, else
/// `USERPROFILE`) and is named after the settings family, the environment variable `CORE_SFBNAME` ("Orvanta" when
/// that is not set; set but empty stays empty) followed by "_Settings"; with a nonzero system identifier, the
/// sub-folder "System_ID<n>" of it is used instead. A file or sub-folder with a switch's exact name sets the switch;
/// a file holds a text setting. Nothing here ever creates the folder while reading a setting, and nothing is
/// reported when it is missing: every switch then reads false and every text setting is absent.
///
/// Each query reads the file system again and costs a folder scan and a file open; callers that ask often keep the
/// answer, usually once per process, so a switch made while the plug-in runs counts from its next load. The family
/// name is worked out once per process, on first use, and then only read. Every function may run on any thread.
namespace zentcommon
{

/// The settings folder's path, ending with the path separator. Relative to the working folder when the environment
/// names no home folder.
[[nodiscard]] String GetCoreSettingsFolderPath();

/// The settings folder, or its sub-folder `subfolderName` when that is not empty, opened for scanning; null when it
/// cannot be opened. With `create`, first makes the settings folder (its parents must exist) and the sub-folder
/// (with any missing folders between). Null, after the out-of-memory warning, when no Directory can be had.
[[nodiscard]] Ref<Directory> GetCoreSettingsDirectory(const String& subfolderName, bool create);

/// The regular file `name` in the settings folder, opened for reading in text mode ("r"); null when there is none or
/// it cannot be opened. The caller closes it.
[[nodiscard]] std::FILE* OpenCoreSettingsFile(const String& name);

/// The settings folder holds a folder `name` that can be opened.
[[nodiscard]] bool CoreSettingsSubfolderExists(const String& name);

/// A switch: the settings folder holds a readable file or a folder of this exact name. What the file holds does not
/// matter.
[[nodiscard]] bool IsSettingFlagSet(const String& name);

/// A text setting. When the settings folder holds a readable file `name`, `value` becomes its content without
/// leading and trailing blanks, tabs, carriage returns and line feeds, and the answer is true. Otherwise the answer is
/// whether a folder of that name exists (true with no text), and `value` is unchanged; so it is too when the file's
/// content cannot be read, which answers false.
[[nodiscard]] bool GetSettingString(const String& name, String& value);

/// The system identifier that chooses the "System_ID<n>" sub-folder; 0, the start value, chooses none. The plug-in
/// never changes it.
[[nodiscard]] uint8_t GetCoreSettingsSystemID();
void SetCoreSettingsSystemID(uint8_t systemID);

/// Added to every TCP and UDP port that zentcommon derives; 0 at load.
[[nodiscard]] uint16_t GetPortBase();
void SetPortBase(uint16_t portBase);

/// Multicast groups of interface-local scope (ff11::/16) on loopback interfaces only, in place of link-local scope
/// (ff12::/16); false at load.
[[nodiscard]] bool GetInterfaceLocalMulticastFlag();
void SetInterfaceLocalMulticastFlag(bool interfaceLocal);

} // namespace zentcommon
