#pragma once

class Project;
class QWidget;

// The dialogs the window top bar opens: the About dialog, the account and
// login dialogs, and a project's publish and export dialogs; the menus and
// the tray open the About, account and feedback dialogs through it too. The top bar asks
// the current set for them, so the set that knows the dialogs can be
// installed when they exist and tests can answer without a modal loop.
//
// The exec functions run their dialog modally and return its result code
// (QDialog::Accepted when the user confirmed). The set installed by default
// runs the real dialogs.
class ToolbarDialogs
{
public:
    virtual ~ToolbarDialogs();

    // The set in use: the one installed by setCurrent(), else the default one.
    static ToolbarDialogs *get();
    // Installs a set (not owned); null goes back to the default one.
    static void setCurrent(ToolbarDialogs *dialogs);

    // Shows the About dialog (not modal); the set keeps one per parent.
    virtual void showAbout(QWidget *parent);
    virtual int execAccount(QWidget *parent);
    virtual int execLoginPrompt(QWidget *parent);
    // The feedback dialog of the Help menu and the tray.
    virtual int execFeedback(QWidget *parent);
    virtual int execPublishWebsite(const Project &project, QWidget *parent);
    virtual int execExportAsWebsite(const Project &project, QWidget *parent);
    virtual int execExportAsPdfFiles(const Project &project, QWidget *parent);
};
