/*
 * Supplies the autostart entry as a pattern; the quotes around both Exec arguments belong to it,
 * so callers escape the arguments but add none.
 */
#include "TextResources.h"

QString TextResources::ubuntuStartupDesktop()
{
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Exec=\"%1\" \"%2\"\n"
                          "Hidden=false\n"
                          "NoDisplay=false\n"
                          "X-GNOME-Autostart-enabled=true\n"
                          "Name=%3\n"
                          "Comment=Start %3 automatically on system boots\n");
}
