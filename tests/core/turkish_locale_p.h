#pragma once

#include <clocale>
#include <string>

// Switches the C locale to Turkish for one test and back afterwards; empty when tr_TR is not generated.
class TurkishLocale {
public:
    TurkishLocale()
    {
        const char* old = std::setlocale(LC_ALL, nullptr);
        previous_ = old ? old : "C";
        for (const char* name : {"tr_TR.UTF-8", "tr_TR.utf8"})
            if (std::setlocale(LC_ALL, name)) {
                active_ = true;
                break;
            }
    }
    ~TurkishLocale() { std::setlocale(LC_ALL, previous_.c_str()); }
    bool active() const { return active_; }

private:
    std::string previous_;
    bool active_ = false;
};

#define SKIP_WITHOUT_TURKISH_LOCALE(loc)                                                                  \
    if (!(loc).active())                                                                                 \
    GTEST_SKIP() << "tr_TR.UTF-8 is not generated here (localedef -i tr_TR -f UTF-8 tr_TR.UTF-8)"
