#pragma once

#include <QString>

// Fixed text templates.
class TextResources
{
public:
    // Desktop-entry autostart file: %1 executable, %2 argument (both escaped
    // for a quoted Exec argument), %3 application name.
    static QString ubuntuStartupDesktop();

    TextResources() = delete;
};
