/*
 * Answers settings from the file system: a setting is a file or folder of a given name inside one
 * settings folder. The folder's path is built anew for each query from the home folder, the family
 * name and the system identifier, then opened as a directory, and the lookups for files and
 * sub-folders rest on that. Only the family name is kept between queries. Three process-wide
 * values that other code reads and sets are held in atomics beside it.
 */
#include "zentcommon/settings/CoreSettings.h"

#include "ostrum/base/Assert.h"
#include "ostrum/base/Immortal.h"
#include "ostrum/files/SystemPaths.h"
#include "ostrum/io/ByteBufferFromDataIO.h"
#include "ostrum/io/FileDataIO.h"
#include "ostrum/platform/Folders.h"
#include "ostrum/platform/StdioFiles.h"

#include <array>
#include <atomic>
#include <new>

namespace zentcommon
{
namespace
{

constexpr const char* kFamilyVariable = "CORE_SFBNAME";
constexpr const char* kDefaultFamilyName = "Orvanta";
constexpr const char* kFolderSuffix = "_Settings";
constexpr const char* kSystemFolderTemplate = "System_ID%1";
constexpr size_t kFamilyNameBufferSize = 4096;

// Each of these stands alone and publishes no other data, so relaxed loads and stores are enough.
std::atomic<uint8_t> gSystemID{0};
std::atomic<uint16_t> gPortBase{0};
std::atomic<bool> gInterfaceLocalMulticast{false};

String ReadFamilyName()
{
    // Presence is asked apart from the value, so a variable that is set but empty gives the folder
    // "_Settings" and not the default name.
    if (!platform::HasEnvironmentVariable(kFamilyVariable))
        return String(kDefaultFamilyName);
    std::array<char, kFamilyNameBufferSize> buffer;
    const size_t length = platform::GetEnvironmentValue(kFamilyVariable, buffer);
    return String(buffer.data(), static_cast<uint32_t>(length));
}

/// Read once, under the guard of a function-local static, so that threads that ask first at the same moment all see
/// one name; it lives until the end of the process.
const String& GetFamilyName()
{
    static const Immortal<String> familyName(ReadFamilyName());
    return *familyName;
}

} // namespace

String GetCoreSettingsFolderPath()
{
    String path;
    if (GetSystemPath(SystemPath::kUserHome, path).IsError())
        path.Clear();
    path += GetFamilyName();
    path += kFolderSuffix;
    path += kPathSeparator;
    // With the default family and identifier 3, the path gains "Orvanta_Settings", a separator,
    // "System_ID3" and another separator; with 0 it stops after the first separator.
    if (const uint8_t systemID = GetCoreSettingsSystemID(); systemID != 0)
    {
        path += String(kSystemFolderTemplate).Arg(systemID);
        path += kPathSeparator;
    }
    return path;
}

Ref<Directory> GetCoreSettingsDirectory(const String& subfolderName, bool create)
{
    Ref<Directory> directory(new (std::nothrow) Directory);
    if (!directory)
    {
        OSTRUM_WARN_OUT_OF_MEMORY();
        return {};
    }

    // The path is taken once, so both steps below use the same folder even if another thread
    // changes the system identifier meanwhile.
    const String folder = GetCoreSettingsFolderPath();
    // A folder that could not be made shows itself when it cannot be opened below.
    if (create)
        (void)Directory::MakeDirectory(folder.GetCharacters(), false, false);
    if (directory->SetDir(folder.GetCharacters()).IsError())
        return {};
    if (subfolderName.IsEmpty())
        return directory;

    const String subfolder = folder.WithAppended(subfolderName);
    if (create)
        (void)Directory::MakeDirectory(subfolder.GetCharacters(), true, false);
    // The same Directory object is pointed at the sub-folder, so the caller gets one or the other,
    // never both.
    if (directory->SetDir(subfolder.GetCharacters()).IsError())
        return {};
    return directory;
}

std::FILE* OpenCoreSettingsFile(const String& name)
{
    const Ref<Directory> folder = GetCoreSettingsDirectory(String(), false);
    if (!folder)
        return nullptr;
    const String path = String(folder->GetPath()).WithAppended(name);
    return path.IsEmpty() ? nullptr : platform::OpenRegularFileForReading(path.GetCharacters(), "r");
}

bool CoreSettingsSubfolderExists(const String& name)
{
    return !GetCoreSettingsDirectory(name, false).IsNull();
}

bool IsSettingFlagSet(const String& name)
{
    // The file is tried first and closed at once, since its existence is the whole answer; a
    // folder is looked for only when no file opens.
    if (std::FILE* file = OpenCoreSettingsFile(name))
    {
        std::fclose(file);
        return true;
    }
    return CoreSettingsSubfolderExists(name);
}

bool GetSettingString(const String& name, String& value)
{
    std::FILE* file = OpenCoreSettingsFile(name);
    if (!file)
        return CoreSettingsSubfolderExists(name);

    FileDataIO input(file);
    const ByteBufferRef content = GetByteBufferFromSeekableDataIO(input);
    if (!content)
        return false;
    String text;
    if (text.SetFromCString(reinterpret_cast<const char*>(content->GetBuffer()), content->GetNumBytes()).IsError())
        return false;
    // The text is built in a local first, so a failed read or conversion above leaves the caller's
    // value as it was.
    value = text.Trim();
    return true;
}

uint8_t GetCoreSettingsSystemID()
{
    return gSystemID.load(std::memory_order_relaxed);
}

void SetCoreSettingsSystemID(uint8_t systemID)
{
    gSystemID.store(systemID, std::memory_order_relaxed);
}

uint16_t GetPortBase()
{
    return gPortBase.load(std::memory_order_relaxed);
}

void SetPortBase(uint16_t portBase)
{
    gPortBase.store(portBase, std::memory_order_relaxed);
}

bool GetInterfaceLocalMulticastFlag()
{
    return gInterfaceLocalMulticast.load(std::memory_order_relaxed);
}

void SetInterfaceLocalMulticastFlag(bool interfaceLocal)
{
    gInterfaceLocalMulticast.store(interfaceLocal, std::memory_order_relaxed);
}

} // namespace zentcommon
