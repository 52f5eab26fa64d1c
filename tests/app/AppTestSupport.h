#pragma once
// Shared set-up of the data-module and main-window tests: a temporary home, a
// data module created as the program creates it, and a presenter that records
// every message before the real dialog shows it.

#include "app/WindowFrontEnd.h"
#include "app/uDataModule.h"
#include "dialogs/TSmoothMessageDialog.h"
#include "tests/support/DialogAnswerer.h"
#include "tests/support/PrivateBus.h"
#include "tests/support/TestEnv.h"

#include <QFile>
#include <QVector>
#include <memory>

namespace zemtest {

class RecordingPresenter : public TMessagePresenter {
public:
    RecordingPresenter(int w, int h) : dialog_(w, h) {}
    bool Present(const TSmdMessage& message) override {
        seen.push_back(message);
        return dialog_.Present(message);
    }
    QVector<TSmdMessage> seen;

private:
    TSmoothMessagePresenter dialog_;
};

// A data module as the program entry makes it, living in a temporary home.
struct DataModuleFixture {
    explicit DataModuleFixture(const QString& executableName = "ZEMlisto") {
        dm.ExecutablePath = home.path() + "/bin/" + executableName;
        DM = &dm;
        TFrontEnd frontEnd = WindowFrontEnd();
        frontEnd.Presenter = [this](const TDM& module) -> std::unique_ptr<TMessagePresenter> {
            auto p = std::make_unique<RecordingPresenter>(module.SmdMaxWidth, module.SmdMaxHeight);
            presenter = p.get();
            return p;
        };
        dm.StartUp(std::move(frontEnd));
    }
    ~DataModuleFixture() { DM = nullptr; }

    QByteArray logBytes() const {
        QFile f(dm.APPinformation.LogFilename);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QStringList logLines() const {
        QString text = QString::fromUtf8(logBytes());
        if (text.startsWith(QChar(0xFEFF)))
            text.remove(0, 1);
        QStringList lines = text.split("\r\n");
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        return lines;
    }
    // Name and text columns of the log lines, trailing padding removed.
    QStringList logEntries() const {
        QStringList out;
        for (const QString& line : logLines())
            out << line.mid(24, 30).trimmed() + " - " + line.mid(57).trimmed();
        return out;
    }

    ScopedHome home;
    TDM dm;
    RecordingPresenter* presenter = nullptr;
};

}  // namespace zemtest
