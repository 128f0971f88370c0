/*
 * Walks the calling thread's stack and describes each frame with function, source line and module,
 * using a debug help library loaded at run time. The first walk loads the library, resolves its
 * functions, starts the symbol handler and registers the process's modules; later walks reuse that
 * state until the destructor releases it. Frames and errors both go to the listener, and a failed
 * lookup costs only that part of the frame. The debug help functions are single-threaded and no
 * lock is taken here, so callers must keep walks from overlapping.
 */
#include "ostrum/platform/StackWalk.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>

#include <windows.h>

#include <dbghelp.h>
#include <tlhelp32.h>

namespace ostrum::platform
{
namespace
{

constexpr DWORD kSymbolOptionsToAdd = SYMOPT_LOAD_LINES | SYMOPT_FAIL_CRITICAL_ERRORS; // 0x210
constexpr DWORD kUndecorateNameOnly = 0x1000;
constexpr DWORD kUndecorateComplete = 0;
constexpr size_t kSearchPathSize = 1024;

/// By the symbol service's type number.
constexpr std::array<const char*, 9> kSymbolTypeTexts = {
    "-nosymbols-", "COFF", "CV", "PDB", "-exported-", "-deferred-", "SYM", "DIA", "Virtual",
};

using SymInitializeFunction = BOOL(WINAPI*)(HANDLE, PCSTR, BOOL);
using SymCleanupFunction = BOOL(WINAPI*)(HANDLE);
using StackWalk64Function = BOOL(WINAPI*)(DWORD, HANDLE, HANDLE, LPSTACKFRAME64, PVOID, PREAD_PROCESS_MEMORY_ROUTINE64,
                                          PFUNCTION_TABLE_ACCESS_ROUTINE64, PGET_MODULE_BASE_ROUTINE64,
                                          PTRANSLATE_ADDRESS_ROUTINE64);
using SymGetOptionsFunction = DWORD(WINAPI*)();
using SymSetOptionsFunction = DWORD(WINAPI*)(DWORD);
using SymFunctionTableAccess64Function = PVOID(WINAPI*)(HANDLE, DWORD64);
using SymGetLineFromAddr64Function = BOOL(WINAPI*)(HANDLE, DWORD64, PDWORD, PIMAGEHLP_LINE64);
using SymGetModuleBase64Function = DWORD64(WINAPI*)(HANDLE, DWORD64);
using SymGetModuleInfo64Function = BOOL(WINAPI*)(HANDLE, DWORD64, PIMAGEHLP_MODULE64);
using SymGetSymFromAddr64Function = BOOL(WINAPI*)(HANDLE, DWORD64, PDWORD64, PIMAGEHLP_SYMBOL64);
using UnDecorateSymbolNameFunction = DWORD(WINAPI*)(PCSTR, PSTR, DWORD, DWORD);
using SymLoadModule64Function = DWORD64(WINAPI*)(HANDLE, HANDLE, PCSTR, PCSTR, DWORD64, DWORD);
using SymGetSearchPathFunction = BOOL(WINAPI*)(HANDLE, PSTR, DWORD);

using CreateSnapshotFunction = HANDLE(WINAPI*)(DWORD, DWORD);
using ModuleWalkFunction = BOOL(WINAPI*)(HANDLE, MODULEENTRY32*);
using EnumProcessModulesFunction = BOOL(WINAPI*)(HANDLE, HMODULE*, DWORD, LPDWORD);
using GetModuleInformationFunction = BOOL(WINAPI*)(HANDLE, HMODULE, void*, DWORD);
using GetModuleTextFunction = DWORD(WINAPI*)(HANDLE, HMODULE, LPSTR, DWORD);

/// What GetModuleInformation fills.
struct ModuleInformation
{
    // The system writes through an untyped pointer, so the order and types of these fields must
    // match its own structure.
    void* base;
    DWORD size;
    void* entryPoint;
};

template <typename Function>
bool Find(HMODULE library, const char* name, Function& function)
{
    // GetProcAddress returns a generic function type; the step through void* lets it be cast to
    // the exact signature. The caller's alias must therefore match the export, as the compiler
    // cannot check it.
    function = reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(library, name)));
    return function != nullptr;
}

bool FileExists(const char* path)
{
    // Any existing path passes, directories included, so this is only a filter before the real
    // attempt to load.
    return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES;
}

/// The debugging tools' own copy where one is installed and the program does not redirect its libraries, else the
/// system's.
HMODULE LoadDebugHelpLibrary()
{
    // The extra 16 bytes hold the suffix: a path of at most 259 characters plus the 6 of ".local"
    // and the terminator still fits.
    char path[MAX_PATH + 16] = {};
    const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    // A result of MAX_PATH means that the path was cut, so it is not extended. The suffix is
    // appended only after the length checks, by the order of evaluation.
    const bool redirected = length > 0 && length < MAX_PATH && (std::strcat(path, ".local"), FileExists(path));
    if (!redirected)
    {
        char programFiles[MAX_PATH] = {};
        const DWORD folderLength = GetEnvironmentVariableA("ProgramFiles", programFiles, MAX_PATH);
        // A variable too long for the buffer yields the size it needs, which fails the upper bound
        // just as a missing one fails the lower.
        if (folderLength > 0 && folderLength < MAX_PATH)
        {
            for (const char* tools :
                 {"\\Debugging Tools for Windows\\dbghelp.dll", "\\Debugging Tools for Windows 64-Bit\\dbghelp.dll",
                  "\\Debugging Tools for Windows (x64)\\dbghelp.dll"})
            {
                char candidate[2 * MAX_PATH] = {};
                std::snprintf(candidate, sizeof candidate, "%s%s", programFiles, tools);
                // A file that exists but cannot be loaded, such as one built for another
                // architecture, does not end the search; the next folder is tried.
                if (FileExists(candidate))
                    if (const HMODULE library = LoadLibraryA(candidate))
                        return library;
            }
        }
    }
    return LoadLibraryA("dbghelp.dll");
}

void CopyText(const char* text, char (&out)[StackFrame::kTextSize])
{
    // Cuts text that is too long and still terminates it. Passing it as an argument keeps percent
    // signs in a symbol name from being read as formats.
    std::snprintf(out, sizeof out, "%s", text);
}

} // namespace

struct DebugServices::Services
{
    HMODULE debugHelp = nullptr;
    // This is a pseudo handle, so nobody has to close it. The symbol handler uses it as the key of
    // its session, so each call must pass the same value.
    HANDLE process = GetCurrentProcess();
    DWORD processId = GetCurrentProcessId();
    bool modulesLoaded = false;

    SymInitializeFunction symInitialize = nullptr;
    SymCleanupFunction symCleanup = nullptr;
    StackWalk64Function stackWalk64 = nullptr;
    SymGetOptionsFunction symGetOptions = nullptr;
    SymSetOptionsFunction symSetOptions = nullptr;
    SymFunctionTableAccess64Function symFunctionTableAccess64 = nullptr;
    SymGetLineFromAddr64Function symGetLineFromAddr64 = nullptr;
    SymGetModuleBase64Function symGetModuleBase64 = nullptr;
    SymGetModuleInfo64Function symGetModuleInfo64 = nullptr;
    SymGetSymFromAddr64Function symGetSymFromAddr64 = nullptr;
    UnDecorateSymbolNameFunction unDecorateSymbolName = nullptr;
    SymLoadModule64Function symLoadModule64 = nullptr;
    SymGetSearchPathFunction symGetSearchPath = nullptr;

    // Succeeds only if every function is found. The other methods call these pointers without a
    // null test, so none of them may run after a failure here.
    bool FindEntryPoints()
    {
        return Find(debugHelp, "SymInitialize", symInitialize) && Find(debugHelp, "SymCleanup", symCleanup) &&
               Find(debugHelp, "StackWalk64", stackWalk64) && Find(debugHelp, "SymGetOptions", symGetOptions) &&
               Find(debugHelp, "SymSetOptions", symSetOptions) &&
               Find(debugHelp, "SymFunctionTableAccess64", symFunctionTableAccess64) &&
               Find(debugHelp, "SymGetLineFromAddr64", symGetLineFromAddr64) &&
               Find(debugHelp, "SymGetModuleBase64", symGetModuleBase64) &&
               Find(debugHelp, "SymGetModuleInfo64", symGetModuleInfo64) &&
               Find(debugHelp, "SymGetSymFromAddr64", symGetSymFromAddr64) &&
               Find(debugHelp, "UnDecorateSymbolName", unDecorateSymbolName) &&
               Find(debugHelp, "SymLoadModule64", symLoadModule64) &&
               Find(debugHelp, "SymGetSearchPath", symGetSearchPath);
    }

    void SetUp(StackWalkListener& listener)
    {
        // FALSE keeps the symbol handler from enumerating the modules itself, so they have to be
        // registered below. Errors during setup are reported but do not stop it; a walk may then
        // give addresses with less description.
        if (!symInitialize(process, nullptr, FALSE))
            listener.OnError("SymInitialize", static_cast<int>(GetLastError()), 0);
        // Keeps the options already set and adds to them. This has to precede the loading of
        // modules, since line information is read only while its option is on.
        symSetOptions(symGetOptions() | kSymbolOptionsToAdd);
        char searchPath[kSearchPathSize] = {};
        if (!symGetSearchPath(process, searchPath, kSearchPathSize))
            listener.OnError("SymGetSearchPath", static_cast<int>(GetLastError()), 0);
        // The second method runs only if the first registered nothing.
        modulesLoaded = AnnounceModulesFromSnapshot() || AnnounceModulesFromProcessStatus(listener);
    }

    bool AnnounceModulesFromSnapshot()
    {
        CreateSnapshotFunction createSnapshot = nullptr;
        ModuleWalkFunction first = nullptr;
        ModuleWalkFunction next = nullptr;
        bool found = false;
        for (const char* host : {"kernel32.dll", "tlhelp32.dll"})
        {
            const HMODULE library = LoadLibraryA(host);
            if (!library)
                continue;
            found = Find(library, "CreateToolhelp32Snapshot", createSnapshot) &&
                    Find(library, "Module32First", first) && Find(library, "Module32Next", next);
            // The first library that has all three functions decides the result, even if its
            // snapshot then fails. It is freed only after the walk because the function pointers
            // lead into it.
            if (found)
            {
                found = AnnounceSnapshotModules(createSnapshot, first, next);
                FreeLibrary(library);
                break;
            }
            FreeLibrary(library);
        }
        return found;
    }

    bool AnnounceSnapshotModules(CreateSnapshotFunction createSnapshot, ModuleWalkFunction first,
                                 ModuleWalkFunction next)
    {
        const HANDLE snapshot = createSnapshot(TH32CS_SNAPMODULE, processId);
        if (snapshot == INVALID_HANDLE_VALUE)
            return false;
        MODULEENTRY32 entry{};
        // The system checks this size and refuses the entry if it is not set.
        entry.dwSize = sizeof entry;
        uint32_t count = 0;
        for (BOOL more = first(snapshot, &entry); more; more = next(snapshot, &entry))
        {
            // Each module is registered at the address where it is really loaded, so that
            // addresses from the stack fall inside its range. The count below is of modules
            // listed, whether or not their symbols loaded.
            symLoadModule64(process, nullptr, entry.szExePath, entry.szModule,
                            reinterpret_cast<DWORD64>(entry.modBaseAddr), entry.modBaseSize);
            ++count;
        }
        CloseHandle(snapshot);
        return count > 0;
    }

    bool AnnounceModulesFromProcessStatus(StackWalkListener& listener)
    {
        constexpr DWORD kMaxModules = 1012;
        constexpr DWORD kTextBufferSize = 8096;
        const HMODULE library = LoadLibraryA("psapi.dll");
        if (!library)
            return false;
        EnumProcessModulesFunction enumModules = nullptr;
        GetModuleInformationFunction getInformation = nullptr;
        GetModuleTextFunction getFileName = nullptr;
        GetModuleTextFunction getBaseName = nullptr;
        // An allocation that fails gives null instead of throwing, and the condition below then
        // skips the enumeration, so the method returns false.
        const std::unique_ptr<HMODULE[]> modules(new (std::nothrow) HMODULE[kMaxModules]);
        const std::unique_ptr<char[]> fileName(new (std::nothrow) char[kTextBufferSize]);
        const std::unique_ptr<char[]> baseName(new (std::nothrow) char[kTextBufferSize]);
        uint32_t count = 0;
        DWORD bytesNeeded = 0;
        if (modules && fileName && baseName && Find(library, "EnumProcessModules", enumModules) &&
            Find(library, "GetModuleInformation", getInformation) &&
            Find(library, "GetModuleFileNameExA", getFileName) && Find(library, "GetModuleBaseNameA", getBaseName) &&
            enumModules(process, modules.get(), kMaxModules * sizeof(HMODULE), &bytesNeeded))
        {
            // The system reports the bytes needed for all modules, which can exceed the array.
            // With 8-byte handles, 16,000 bytes mean 2000 modules, of which only the 1012 stored
            // ones may be read.
            const DWORD listed = bytesNeeded / sizeof(HMODULE);
            const DWORD numModules = listed < kMaxModules ? listed : kMaxModules;
            for (DWORD i = 0; i < numModules; ++i)
            {
                ModuleInformation information{};
                getInformation(process, modules[i], &information, sizeof information);
                // The buffers are shared by all rounds; clearing them keeps a failed lookup from
                // passing on the previous module's name.
                fileName[0] = baseName[0] = '\0';
                getFileName(process, modules[i], fileName.get(), kTextBufferSize);
                getBaseName(process, modules[i], baseName.get(), kTextBufferSize);
                const auto base = reinterpret_cast<DWORD64>(information.base);
                if (symLoadModule64(process, nullptr, fileName.get(), baseName.get(), base, information.size) == 0)
                    listener.OnError("LoadModule", static_cast<int>(GetLastError()), base);
                ++count;
            }
        }
        FreeLibrary(library);
        return count > 0;
    }

    // Fills the frame through three independent lookups: symbol, line and module. Each failure is
    // reported with the address and leaves its fields as they were, so the caller must pass a
    // freshly reset frame.
    void DescribeFrame(DWORD64 address, StackFrame& frame, StackWalkListener& listener)
    {
        constexpr DWORD kNameSize = StackFrame::kTextSize;
        // The symbol structure ends in a one-character name array, and the rest of the name runs
        // on past it. The extra bytes provide that room, and the alignment makes the cast to the
        // structure valid.
        alignas(IMAGEHLP_SYMBOL64) char symbolStorage[sizeof(IMAGEHLP_SYMBOL64) + kNameSize] = {};
        auto* symbol = reinterpret_cast<IMAGEHLP_SYMBOL64*>(symbolStorage);
        symbol->SizeOfStruct = sizeof(IMAGEHLP_SYMBOL64);
        symbol->MaxNameLength = kNameSize;
        DWORD64 offset = 0;
        if (symGetSymFromAddr64(process, address, &offset, symbol))
        {
            // An address of 0x1010 in a function that starts at 0x1000 gives an offset of 0x10.
            frame.offsetFromSymbol = offset;
            char shortName[kNameSize] = {};
            char fullName[kNameSize] = {};
            unDecorateSymbolName(symbol->Name, shortName, kNameSize, kUndecorateNameOnly);
            unDecorateSymbolName(symbol->Name, fullName, kNameSize, kUndecorateComplete);
            // Prefers the full signature, then the bare name, then the raw symbol, so a name that
            // cannot be undecorated is still shown.
            CopyText(*fullName ? fullName : *shortName ? shortName : symbol->Name, frame.function);
        }
        else
            listener.OnError("SymGetSymFromAddr64", static_cast<int>(GetLastError()), address);

        IMAGEHLP_LINE64 line{};
        line.SizeOfStruct = sizeof line;
        DWORD lineOffset = 0;
        if (symGetLineFromAddr64(process, address, &lineOffset, &line))
        {
            frame.sourceLine = line.LineNumber;
            if (line.FileName)
                CopyText(line.FileName, frame.sourceFile);
        }
        else
            listener.OnError("SymGetLineFromAddr64", static_cast<int>(GetLastError()), address);

        IMAGEHLP_MODULE64 module{};
        module.SizeOfStruct = sizeof module;
        if (symGetModuleInfo64(process, address, &module))
        {
            CopyText(module.ModuleName, frame.moduleName);
            CopyText(module.LoadedImageName, frame.imageName);
            frame.moduleBase = module.BaseOfImage;
            const auto type = static_cast<size_t>(module.SymType);
            // Type 3 gives "PDB"; a value of 9 or more, or a negative one turned huge by the cast,
            // gives an empty text instead of reading past the table.
            frame.symbolType = type < kSymbolTypeTexts.size() ? kSymbolTypeTexts[type] : "";
        }
        else
            listener.OnError("SymGetModuleInfo64", static_cast<int>(GetLastError()), address);
    }

    // Returns true once a walk was attempted, even if it stopped early; the listener alone learns
    // of errors on the way.
    bool Walk(uint32_t maxFrames, StackFrame& frame, StackWalkListener& listener)
    {
#if defined(_M_X64) || defined(__x86_64__)
        CONTEXT context{};
        context.ContextFlags = CONTEXT_FULL;
        // The registers are captured here, so the walk begins with the walking code itself and its
        // callers follow.
        RtlCaptureContext(&context);
        STACKFRAME64 step{};
        step.AddrPC.Offset = context.Rip;
        // Unwinding on x86-64 relies on function tables rather than a frame pointer, so the stack
        // pointer serves as the starting value for both.
        step.AddrFrame.Offset = context.Rsp;
        step.AddrStack.Offset = context.Rsp;
        step.AddrPC.Mode = step.AddrFrame.Mode = step.AddrStack.Mode = AddrModeFlat;
        const HANDLE thread = GetCurrentThread();
        // No real stack pointer is zero, so the first frame counts as moved and cannot trigger the
        // endless-stack check.
        DWORD64 previousStack = 0;
        for (uint32_t n = 0; n < maxFrames; ++n)
        {
            // Each call advances both the step and the register context to the next frame, so
            // neither may be changed between rounds. The null reader makes the service read the
            // process's memory by its default means.
            if (!stackWalk64(IMAGE_FILE_MACHINE_AMD64, process, thread, &step, &context, nullptr,
                             symFunctionTableAccess64, symGetModuleBase64, nullptr))
            {
                listener.OnError("StackWalk64", static_cast<int>(GetLastError()), step.AddrPC.Offset);
                break;
            }
            // A frame that returns to where it stands repeats for ever, unless the stack moved: a function that
            // calls itself returns to the same place from every level.
            const bool stackMoved = step.AddrStack.Offset != previousStack;
            previousStack = step.AddrStack.Offset;
            if (step.AddrPC.Offset == step.AddrReturn.Offset && !stackMoved)
            {
                listener.OnError("StackWalk64-Endless-Callstack!", static_cast<int>(GetLastError()),
                                 step.AddrPC.Offset);
                break;
            }
            // The caller's one frame object is reused for every step. Without the reset, a failed
            // lookup would show text from the frame before, and a listener that wants to keep a
            // frame has to copy it.
            frame = StackFrame{};
            frame.address = step.AddrPC.Offset;
            // A step with address 0 is not reported, though it still counts towards the limit.
            if (frame.address != 0)
            {
                DescribeFrame(frame.address, frame, listener);
                listener.OnFrame(frame);
            }
            // A return address of 0 marks the outermost frame. This is the normal end, so the last
            // error is cleared of whatever the lookups left behind.
            if (step.AddrReturn.Offset == 0)
            {
                SetLastError(0);
                break;
            }
        }
        return true;
#else
        (void)maxFrames;
        (void)frame;
        (void)listener;
        return false; // the walk knows the registers of x86-64 only
#endif
    }
};

DebugServices::DebugServices() = default;

DebugServices::~DebugServices()
{
    if (!mServices)
        return;
    // The cleanup function lives in the library, so it must run before the library is freed, and
    // the structure that holds both goes last.
    mServices->symCleanup(mServices->process);
    FreeLibrary(mServices->debugHelp);
    delete mServices;
}

bool DebugServices::WalkCallingThread(uint32_t maxFrames, StackFrame& frame, StackWalkListener& listener)
{
    if (!mTriedLoading)
    {
        // Set before the attempt, so a failure is final for this object: later calls go straight
        // to the error below instead of searching the disk again.
        mTriedLoading = true;
        std::unique_ptr<Services> services(new (std::nothrow) Services);
        if (services && (services->debugHelp = LoadDebugHelpLibrary()) != nullptr)
        {
            if (services->FindEntryPoints())
            {
                services->SetUp(listener);
                // Ownership passes to the object only once all functions are resolved, so a
                // non-null mServices always has a complete set. The destructor frees it.
                mServices = services.release();
            }
            else
            {
                listener.OnError("Error while initializing dbghelp.dll", 0, 0);
                // The smart pointer deletes the structure but knows nothing of the library handle
                // inside it, so that is freed by hand.
                FreeLibrary(services->debugHelp);
            }
        }
    }
    if (!mServices)
    {
        // Gives the caller a definite error code, since the calls above may have left an unrelated
        // one.
        SetLastError(ERROR_DLL_INIT_FAILED);
        return false;
    }
    return mServices->Walk(maxFrames, frame, listener);
}

} // namespace ostrum::platform
