// A decimal-comma LC_NUMERIC for tests of the text writers, as a user's German or French desktop
// sets it. An installed de_DE or fr_FR locale is used when there is one; otherwise one is built
// from the locales package's sources into a private folder (LOCPATH), which needs no root. When
// neither works, Active() is false and the test should skip.
#pragma once

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <unistd.h>

#include "tests/output/test_files.h"

namespace quarvel::testing {

class CommaLocale
{
public:
    CommaLocale()
    {
        for (const char* name : {"de_DE.UTF-8", "fr_FR.UTF-8", "de_DE.utf8", "fr_FR.utf8"}) {
            if (Use(name)) {
                return;
            }
        }
        if (::access("/usr/share/i18n/locales/de_DE", R_OK) != 0) {
            return;
        }
        m_built = std::make_unique<ScratchDir>();
        const std::string command =
            "localedef -i de_DE -f UTF-8 '" + (*m_built / "de_DE.UTF-8") + "' >/dev/null 2>&1";
        if (std::system(command.c_str()) != 0) {
            return;
        }
        ::setenv("LOCPATH", m_built->Path().c_str(), 1);
        m_setPath = true;
        Use("de_DE.UTF-8");
    }
    ~CommaLocale()
    {
        std::setlocale(LC_NUMERIC, "C");
        if (m_setPath) {
            ::unsetenv("LOCPATH");
        }
    }
    bool Active() const { return m_active; }

private:
    bool Use(const char* name)
    {
        if (std::setlocale(LC_NUMERIC, name) == nullptr) {
            return false;
        }
        char text[16];
        std::snprintf(text, sizeof text, "%.1f", 1.5);
        m_active = std::strcmp(text, "1,5") == 0;
        return m_active;
    }

    std::unique_ptr<ScratchDir> m_built;
    bool m_setPath = false;
    bool m_active = false;
};

}  // namespace quarvel::testing
