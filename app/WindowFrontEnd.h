#pragma once
// The window's front end: the message dialog, the update check's windows
// (release notes, folder choice, download progress) and the widget style.

#include "app/uDataModule.h"

class TDialogUpdateWindows : public TUpdateWindows {
public:
    void ShowReleaseNotes() override;
    QString ChooseFolder(const QString& caption, const QString& startFolder) override;
    TDownloadResult RunDownload(TFileDownload& download, const QString& address, const QString& target) override;
};

// The front end of the program's window.
TFrontEnd WindowFrontEnd();
