// Pure routines of the Windows runner, run under wine: the DPI arithmetic, the command line as
// UTF-8, the window kind and title, the single-instance rule, the core's argument list and
// application name, the plugin order, the foreground variable and the plain view's masking. Exit
// code 0 when all pass.

#include "core_library.h"
#include "engine_host_window.h"
#include "runner_utils.h"
#include "single_instance.h"
#include "win32_window.h"
#include "../../../app/foundation/secret_args.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Counts failed checks across all groups; main turns it into the exit code.
int g_failures = 0;

// The do-while wrapper lets CHECK stand as a single statement, even after an unbraced if or else.
#define CHECK(condition)                                                                 \
    do {                                                                                 \
        if (!(condition)) {                                                              \
            std::printf("FAIL %s:%d: %s\n", __FILE__, __LINE__, #condition);             \
            ++g_failures;                                                                \
        }                                                                                \
    } while (0)

using Args = std::vector<std::string>;

void scaleFrame() {
    struct Row {
        unsigned int dpi;
        ScaledFrame expected;
    } rows[] = {
        {96, {10, 10, 800, 600}},
        {144, {15, 15, 1200, 900}},
        {120, {12, 12, 1000, 750}},  // 12.5 is truncated
        {168, {17, 17, 1400, 1050}},
        {72, {7, 7, 600, 450}},
    };
    // The origin and size are scaled by dpi/96 and then truncated: at 144 the scale is 1.5, so 800
    // becomes 1200 and 10 becomes 15; at 72 it is 0.75, so 10 becomes 7.
    for (const Row& row : rows) {
        const ScaledFrame got = ScaleFrame(POINT{10, 10}, SIZE{800, 600}, row.dpi);
        CHECK(got.x == row.expected.x && got.y == row.expected.y && got.width == row.expected.width &&
              got.height == row.expected.height);
    }
}

void wideToUtf8() {
    CHECK(WideToUtf8(nullptr).empty());
    CHECK(WideToUtf8(L"").empty());
    CHECK(WideToUtf8(L"--connect") == "--connect");
    CHECK(WideToUtf8(L"a\u00e7\u00e3o") == "a\xc3\xa7\xc3\xa3o");
    CHECK(WideToUtf8(L"\U0001F600") == "\xf0\x9f\x98\x80");  // a surrogate pair
    // Trailing spaces survive the conversion; nothing is trimmed.
    CHECK(WideToUtf8(L"trailing  ").size() == 10);
    // An unpaired surrogate in any position refuses the whole string rather than dropping or
    // replacing the bad unit.
    const wchar_t unpairedHigh[] = {L'a', 0xD800, L'b', 0};
    const wchar_t unpairedLow[] = {0xDC00, 0};
    CHECK(WideToUtf8(unpairedHigh).empty());
    CHECK(WideToUtf8(unpairedLow).empty());
}

void splitCommandLine() {
    // The quoted program path is dropped, and the quotes around "a b " keep its trailing space
    // inside the argument.
    const auto args = SplitCommandLineUtf8(L"\"C:\\Program Files\\Pallisant Remote.exe\" --connect 123 \"a b \" a\u00e7\u00e3o");
    CHECK(args && *args == (Args{"--connect", "123", "a b ", "a\xc3\xa7\xc3\xa3o"}));
    const auto none = SplitCommandLineUtf8(L"program.exe");
    CHECK(none && none->empty());
    // An argument with an unpaired surrogate becomes empty in place; the split still succeeds and
    // the later arguments keep their positions.
    const wchar_t withUnpaired[] = {L'p', L' ', L'x', 0xD800, L' ', L'y', 0};
    const auto refused = SplitCommandLineUtf8(withUnpaired);
    CHECK(refused && *refused == (Args{"", "y"}));
    // Only a null command line gives no list at all.
    CHECK(!SplitCommandLineUtf8(nullptr));
}

void windowKindAndTitle() {
    CHECK(WindowKindOf({}) == WindowKind::main);
    CHECK(WindowKindOf({"--cm"}) == WindowKind::connectionManager);
    CHECK(WindowKindOf({"--cm-elevated"}) == WindowKind::connectionManager);
    CHECK(WindowKindOf({"--install"}) == WindowKind::install);
    CHECK(WindowKindOf({"x", "--install"}) == WindowKind::main);
    // A "--cm" in second place does not count.
    CHECK(WindowKindOf({"--connect", "--cm"}) == WindowKind::main);
    CHECK(WindowTitleFor(L"Pallisant Remote", WindowKind::main) == L"Pallisant Remote");
    CHECK(WindowTitleFor(L"Pallisant Remote", WindowKind::connectionManager) == L"Pallisant Remote - Connection Manager");
    CHECK(WindowTitleFor(L"Other", WindowKind::install) == L"Other - Install");
    CHECK(!ShowsOnTaskbar(WindowKind::connectionManager));
    CHECK(ShowsOnTaskbar(WindowKind::main) && ShowsOnTaskbar(WindowKind::install));
}

void secondInstanceArgs() {
    CHECK(!AllowsSecondInstance({}));
    CHECK(AllowsSecondInstance({"--cm"}));
    CHECK(AllowsSecondInstance({"x", "--install"}));
    // WindowKindOf matches "--cm-elevated" by prefix, but the second-instance rule needs the exact
    // argument.
    CHECK(!AllowsSecondInstance({"--cm-elevated"}));  // a title suffix, but no second instance
    CHECK(!AllowsSecondInstance({"--CM"}));
    CHECK(!AllowsSecondInstance({"--connect", "123456789"}));
}

// The plain view masks the value the argument reader takes, whatever it looks like.
void plainViewMasksSecretValues() {
    // Each row pairs an argument list with what the plain view should show: the value after a
    // secret flag is masked even when it begins with dashes, while a secret flag that ends the
    // list, with no value, is shown as it is.
    struct Row {
        Args args;
        Args shown;
    } rows[] = {
        {{"--password", "--pin-2024"}, {"--password", "***"}},
        {{"--connect", "1", "--password", "--password"}, {"--connect", "1", "--password", "***"}},
        {{"--switch_uuid", "--token-x", "--relay"}, {"--switch_uuid", "***", "***"}},  // after a secret-looking one too
        {{"--password", "pw", "--pin-2024"}, {"--password", "***", "--pin-2024"}},
        {{"--connect", "--password", "pw"}, {"--connect", "--password", "***"}},
        {{"--play", "--password", "--play", "x"}, {"--play", "--password", "***", "x"}},
        {{"--connect", "1", "--password"}, {"--connect", "1", "--password"}},
    };
    for (const Row& row : rows) {
        const Args shown = kestrine_secrets::maskedArgs(row.args);
        if (shown != row.shown) {
            std::string text;
            for (const std::string& arg : shown) text += arg + " ";
            std::printf("FAIL plain view shows: %s\n", text.c_str());
            ++g_failures;
        }
    }
}

// A core whose list the test controls; it records what comes back through free_c_args.
struct ScriptedCore {
    // The members are static because TakeCoreArgs takes plain function pointers, and mainArgs and
    // freeArgs can only reach shared state this way.
    static inline std::vector<const char*> items;
    static inline bool answerNull = false;
    static inline char** handedOut = nullptr;
    // -1 tells "never freed" apart from a release with a count of 0.
    static inline int32_t freedCount = -1;
    static inline bool freedSame = false;
    static inline int freeCalls = 0;

    static char** mainArgs(int32_t* count) {
        if (answerNull) return nullptr;
        auto** list = static_cast<char**>(std::calloc(items.size() + 1, sizeof(char*)));
        // The list is null-terminated by calloc, and a null item stays null so the runner's
        // handling of it can be tested.
        for (size_t i = 0; i < items.size(); ++i) list[i] = items[i] ? _strdup(items[i]) : nullptr;
        handedOut = list;
        *count = static_cast<int32_t>(items.size());
        return list;
    }
    static void freeArgs(char** list, int32_t count) {
        ++freeCalls;
        freedSame = list == handedOut;
        freedCount = count;
        for (int32_t i = 0; i < count; ++i) {
            // The text is overwritten with '#' before it is freed, so a runner that kept the
            // core's pointers instead of copying them would produce a wrong list.
            if (list[i]) std::memset(list[i], '#', std::strlen(list[i]));
            std::free(list[i]);
        }
        std::free(list);
    }
    static void reset(std::vector<const char*> next, bool null = false) {
        items = std::move(next);
        answerNull = null;
        handedOut = nullptr;
        freedCount = -1;
        freedSame = false;
        freeCalls = 0;
    }
};

void coreArgs() {
    ScriptedCore::reset({}, true);
    // A null answer gives no list, and nothing is handed back to free.
    CHECK(!TakeCoreArgs(ScriptedCore::mainArgs, ScriptedCore::freeArgs));
    CHECK(ScriptedCore::freeCalls == 0);

    ScriptedCore::reset({});
    const auto empty = TakeCoreArgs(ScriptedCore::mainArgs, ScriptedCore::freeArgs);
    CHECK(empty && empty->empty());
    // An empty list is still released, exactly once, through the same pointer and with a count of
    // 0.
    CHECK(ScriptedCore::freeCalls == 1 && ScriptedCore::freedSame && ScriptedCore::freedCount == 0);

    ScriptedCore::reset({"--connect", nullptr, "a\xc3\xa7\xc3\xa3o"});
    const auto list = TakeCoreArgs(ScriptedCore::mainArgs, ScriptedCore::freeArgs);
    // The null item is read as empty text, and the copies compare equal after freeArgs has
    // scribbled over and freed the originals.
    CHECK(list && *list == (Args{"--connect", "", "a\xc3\xa7\xc3\xa3o"}));  // copies survive the release
    CHECK(ScriptedCore::freeCalls == 1 && ScriptedCore::freedSame && ScriptedCore::freedCount == 3);
}

struct ScriptedName {
    static inline std::wstring name;
    static inline int32_t result = 0;
    // In fill mode nothing terminates the name, so CoreAppName must bound it by the capacity
    // itself.
    static inline bool fill = false;  // fills every element, with no terminator
    static int32_t appName(uint16_t* buffer, int32_t capacity) {
        if (fill) {
            for (int32_t i = 0; i < capacity; ++i) buffer[i] = L'x';
        } else {
            // At most capacity-1 characters are copied; no terminator is written, so the
            // terminator comes from whatever the buffer already holds.
            for (size_t i = 0; i < name.size() && int32_t(i) < capacity - 1; ++i) buffer[i] = name[i];
        }
        return result;
    }
};

void appName() {
    // Without the export, the built-in name is used.
    CHECK(CoreAppName(nullptr) == L"Pallisant Remote");
    ScriptedName::name = L"Test Remote";
    ScriptedName::result = 0;
    CHECK(CoreAppName(ScriptedName::appName) == L"Test Remote");
    ScriptedName::result = 1;
    // Any result other than 0 falls back to the built-in name, even though the buffer was filled.
    CHECK(CoreAppName(ScriptedName::appName) == L"Pallisant Remote");
    ScriptedName::result = 0;
    ScriptedName::fill = true;
    // A buffer with no terminator yields exactly kAppNameCapacity characters, not a read past its
    // end.
    CHECK(CoreAppName(ScriptedName::appName) == std::wstring(kAppNameCapacity, L'x'));
    ScriptedName::fill = false;
}

// Records each registered plugin in order; the other members do nothing, so only RegisterPlugin
// matters to the test.
class RecordingController final : public ViewController {
public:
    std::vector<PluginKind> registered;
    bool HasEngine() const override { return true; }
    HWND ViewWindow() const override { return nullptr; }
    std::optional<LRESULT> HandleTopLevelWindowProc(HWND, UINT, WPARAM, LPARAM) override { return std::nullopt; }
    void ReloadSystemFonts() override {}
    void RegisterPlugin(PluginKind kind) override { registered.push_back(kind); }
    void SetSubWindowCreatedCallback(std::function<void(ViewController&)>) override {}
};

void plugins() {
    RecordingController main;
    RegisterPluginLibraries(main);
    const std::vector<PluginKind> expected = {
        PluginKind::fileDropTarget, PluginKind::multiWindow, PluginKind::fileSelector, PluginKind::mouseCursors,
        PluginKind::gpuTexture,     PluginKind::displays,    PluginKind::rgbaTexture,  PluginKind::appLinks,
        PluginKind::urlLauncher,    PluginKind::windowManager, PluginKind::screenRetriever,
    };
    // The main window's plugins must register in exactly this order.
    CHECK(main.registered == expected);
    RecordingController sub;
    OnSubWindowCreated(sub);
    // A sub-window gets only the two texture plugins, RGBA first.
    CHECK(sub.registered == (std::vector<PluginKind>{PluginKind::rgbaTexture, PluginKind::gpuTexture}));
}

void foregroundVariable() {
    struct Row {
        const wchar_t* value;
        bool taken;
    } rows[] = {{L"1", true}, {L"0", false}, {L"11", false}, {L"1 ", false}, {L"", false}};
    for (const Row& row : rows) {
        SetEnvironmentVariableW(kSetForegroundWindowVariable, row.value);
        CHECK(TakeSetForegroundRequest() == row.taken);
        wchar_t left[8] = {};
        const DWORD length = GetEnvironmentVariableW(kSetForegroundWindowVariable, left, 8);
        // A taken request removes the variable, which ERROR_ENVVAR_NOT_FOUND distinguishes from a
        // variable left set but empty; a refused value is left untouched.
        if (row.taken) CHECK(length == 0 && GetLastError() == ERROR_ENVVAR_NOT_FOUND);
        else CHECK(std::wstring(left, length) == row.value);
    }
    SetEnvironmentVariableW(kSetForegroundWindowVariable, nullptr);
    // With the variable unset there is no request.
    CHECK(!TakeSetForegroundRequest());
}

}  // namespace

// Every group runs even after a failure, so one run reports all the failures.
int main() {
    scaleFrame();
    wideToUtf8();
    splitCommandLine();
    windowKindAndTitle();
    secondInstanceArgs();
    plainViewMasksSecretValues();
    coreArgs();
    appName();
    plugins();
    foregroundVariable();
    std::printf("%s: %d failure(s)\n", g_failures ? "FAILED" : "PASSED", g_failures);
    return g_failures ? 1 : 0;
}
