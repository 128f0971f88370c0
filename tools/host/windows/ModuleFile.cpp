/*
 * Finds the DLL of a VST3 bundle on Windows, gives the path to host it by, and puts a failed load
 * into words.
 */
#include "host/ModuleFile.h"

#include <windows.h>

namespace host
{

namespace
{

juce::String systemErrorText(DWORD code)
{
    // With ALLOCATE_BUFFER the system writes a buffer's address into `text`, hence the cast;
    // LocalFree releases it and accepts null when the call failed.
    wchar_t* text = nullptr;
    const DWORD length =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    juce::String message = length > 0 ? juce::String(text, length).trim() : juce::String();
    LocalFree(text);
    if (message.isEmpty())
        message = "system error " + juce::String(static_cast<juce::int64>(code));
    return message;
}

} // namespace

juce::File moduleFileOf(const juce::File& bundle)
{
    if (bundle.existsAsFile())
        return bundle;
    // The module keeps the bundle's full name: Foo.vst3 holds Contents/x86_64-win/Foo.vst3.
    return bundle.getChildFile("Contents").getChildFile("x86_64-win").getChildFile(bundle.getFileName());
}

// The path is that of the inner module, while on Linux it is the bundle's.
juce::String vst3HostingPath(const juce::File& bundle)
{
    return moduleFileOf(bundle).getFullPathName();
}

juce::String whyModuleDoesNotLoad(const juce::File& module)
{
    // The module's own folder is searched first for the libraries it needs, as hosts load plug-ins.
    const HMODULE handle =
        LoadLibraryExW(module.getFullPathName().toWideCharPointer(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (handle == nullptr)
    {
        // Read at once, since a later system call may replace the code.
        const DWORD code = GetLastError();
        juce::String reason = systemErrorText(code);
        if (code == ERROR_MOD_NOT_FOUND || code == ERROR_PROC_NOT_FOUND)
            reason << " (a library that the module needs, or a function in one, is missing)";
        return reason;
    }
    const bool hasFactory = GetProcAddress(handle, "GetPluginFactory") != nullptr;
    FreeLibrary(handle);
    return hasFactory ? juce::String() : juce::String("it exports no GetPluginFactory, so it is no VST3 module");
}

} // namespace host
