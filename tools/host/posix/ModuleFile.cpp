/*
 * Finds the shared library of a VST3 bundle on Linux and tells why it will not load as one, with
 * an empty string for success.
 */
#include "host/ModuleFile.h"

#include <dlfcn.h>
#include <sys/utsname.h>

namespace host
{

juce::File moduleFileOf(const juce::File& bundle)
{
    if (bundle.existsAsFile())
        return bundle;
    utsname names{};
    // On an x86_64 machine, Foo.vst3 gives Foo.vst3/Contents/x86_64-linux/Foo.so.
    const juce::String machine = uname(&names) == 0 ? juce::String(names.machine) : juce::String("x86_64");
    return bundle.getChildFile("Contents")
        .getChildFile(machine + "-linux")
        .getChildFile(bundle.getFileNameWithoutExtension() + ".so");
}

juce::String vst3HostingPath(const juce::File& bundle)
{
    return bundle.getFullPathName();
}

juce::String whyModuleDoesNotLoad(const juce::File& module)
{
    void* handle = dlopen(module.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr)
    {
        // dlerror may return null and clears the message as it is read, so it is called once and
        // kept.
        const char* reason = dlerror();
        return reason != nullptr ? juce::String::fromUTF8(reason) : juce::String("the loader gives no reason");
    }
    const bool hasFactory = dlsym(handle, "GetPluginFactory") != nullptr;
    dlclose(handle);
    return hasFactory ? juce::String() : juce::String("it exports no GetPluginFactory, so it is no VST3 module");
}

} // namespace host
