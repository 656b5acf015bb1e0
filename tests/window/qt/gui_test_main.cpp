// Runs one test class of the window tests (named as the first argument), or all of them.
#include <QTest>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "application.h"
#include "gui_test_classes.h"
#include "support/temp_dir.h"

int main(int argc, char **argv)
{
    const std::vector<std::pair<const char *, std::function<std::unique_ptr<QObject>()>>> classes = {
        {"TpMainTest", brimvale::gui::testing::NewTpMainTest},
        {"UnpackCommandTest", brimvale::gui::testing::NewUnpackCommandTest},
        {"ErrorHandlerTest", brimvale::gui::testing::NewErrorHandlerTest},
        {"TpAboutTest", brimvale::gui::testing::NewTpAboutTest},
        {"StartAndDropTest", brimvale::gui::testing::NewStartAndDropTest},
    };
    const char *only = argc > 1 && argv[1][0] != '-' ? argv[1] : nullptr;
    // QtTest reads the remaining arguments (test functions, -o, ...).
    std::vector<char *> rest{argv[0]};
    for (int i = only ? 2 : 1; i < argc; ++i)
        rest.push_back(argv[i]);
    int restCount = static_cast<int>(rest.size());

    // Whatever the toolkit would keep for the user (settings, caches) goes into a scratch home,
    // never the real one. Set before the application object: the toolkit reads them once.
    const brimvale::testing::TempDir home;
    for (const auto &[variable, folder] : {std::pair{"HOME", ""}, std::pair{"XDG_CONFIG_HOME", ".config"},
                                           std::pair{"XDG_CACHE_HOME", ".cache"},
                                           std::pair{"XDG_DATA_HOME", ".local/share"},
                                           std::pair{"XDG_STATE_HOME", ".local/state"}})
        ::setenv(variable, (home.path() / folder).c_str(), 1);

    int qtArgc = 1;
    brimvale::gui::Application application(qtArgc, argv);
    int failed = 0;
    bool ran = false;
    for (const auto &[name, make] : classes) {
        if (only && std::strcmp(only, name) != 0)
            continue;
        ran = true;
        const std::unique_ptr<QObject> test = make();
        failed += QTest::qExec(test.get(), restCount, rest.data());
    }
    return ran ? (failed == 0 ? 0 : 1) : 2;
}
