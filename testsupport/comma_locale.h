#pragma once

#include "temp_dir.h"

#include <clocale>
#include <cstdlib>
#include <string>

namespace kestrin::testing {

// A locale with a decimal comma (de_DE.UTF-8), compiled with localedef into a folder of its
// own, so that a machine with only the C locale installed runs the test too. `compiled()` is
// false when localedef failed; a test then fails on it.
class CommaLocale {
public:
    CommaLocale() {
        const std::string command =
            "localedef -i de_DE -f UTF-8 '" + dir_.path() + "/" + kName + "' > /dev/null 2>&1";
        compiled_ = std::system(command.c_str()) == 0;
        // A program that sets a locale found through LOCPATH keeps a few bytes of glibc's
        // lookup (allocated by __argz_add_sep) that nothing points to; a leak check of the
        // child passes over them, and over them alone.
        compiled_ = writeFile(dir_.file("lsan.supp"), "leak:__argz_add_sep\n") && compiled_;
    }
    bool compiled() const { return compiled_; }
    // The folder to give as LOCPATH, with the locale kName in it.
    const std::string& folder() const { return dir_.path(); }
    // Environment assignments that run a child program in this locale.
    std::string environment() const {
        return "LOCPATH='" + dir_.path() + "' LC_ALL=" + kName + " LANG=" + kName +
               " LSAN_OPTIONS=print_suppressions=0:suppressions='" + dir_.file("lsan.supp") + "'";
    }
    static constexpr const char* kName = "de_DE.UTF-8";

private:
    TempDir dir_;
    bool compiled_ = false;
};

// Sets LOCPATH and the whole process's locale to the comma locale for the life of the object
// (as a window's toolkit does from LC_ALL), and back to "C" afterwards. `set()` is false
// when the locale could not be set.
class InCommaLocale {
public:
    explicit InCommaLocale(const CommaLocale& locale) {
        ::setenv("LOCPATH", locale.folder().c_str(), 1);
        ::setenv("LC_ALL", CommaLocale::kName, 1);
        set_ = locale.compiled() && std::setlocale(LC_ALL, CommaLocale::kName) != nullptr &&
               std::string(std::localeconv()->decimal_point) == ",";
    }
    ~InCommaLocale() {
        std::setlocale(LC_ALL, "C");
        ::unsetenv("LC_ALL");
        ::unsetenv("LOCPATH");
    }
    InCommaLocale(const InCommaLocale&) = delete;
    InCommaLocale& operator=(const InCommaLocale&) = delete;
    bool set() const { return set_; }

private:
    bool set_ = false;
};

} // namespace kestrin::testing
