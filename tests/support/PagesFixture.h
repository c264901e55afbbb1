/*
 * Shared scaffolding for page and start-up tests: WizardFixture builds a Wizard whose services all
 * point back into the fixture, so every message, file-dialog request, quit and finished split
 * lands in a public member for the test to inspect. ScriptedFileDialog answers each file prompt
 * with a preset path and keeps the last request. Tests set members such as dialog.answer before
 * calling wizard(), then drive pages with child and click.
 */
#pragma once

// What the page and start-up tests share: real SQLite files, recording message boxes, a
// scripted file dialog and a wizard wired to them with its settings in a temporary folder.

#include "RecordingReporters.h"
#include "SqliteFixture.h"
#include "pages/FileDialog.h"
#include "pages/Wizard.h"
#include "shell/Settings.h"
#include "shell/StartUp.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <vector>

namespace testing {

class ScriptedFileDialog final : public tw::pages::DatabaseFileDialog {
  public:
    // Records the request and counts the call before returning whatever answer holds at that
    // moment, so a test may change answer between prompts.
    QString chooseFile(QWidget*, const tw::pages::FileDialogRequest& request) override {
        lastRequest = request;
        ++opened;
        return answer;
    }
    QString answer;
    tw::pages::FileDialogRequest lastRequest;
    int opened = 0;
};

// A wizard with everything it talks to recorded, and a database "shop.db" in a temporary folder.
class WizardFixture {
  public:
    // Relies on member order: dir is declared first, so the temporary folder exists before
    // settingsPath and databasePath are taken from it; reordering the members would break this.
    WizardFixture()
        : settingsPath(dir.filePath(QStringLiteral("settings.ini"))),
          settings(std::make_unique<QSettings>(settingsPath, QSettings::IniFormat)),
          databasePath(dir.filePath(QStringLiteral("shop.db"))) {
        ::fixture::runSql(databasePath,
                          QStringLiteral("CREATE TABLE Contacts (Name TEXT, City TEXT);"
                                         "INSERT INTO Contacts VALUES ('Ann Lee', 'Oslo'), "
                                         "('Bo Ek', 'Rome');"
                                         "CREATE TABLE Orders (Id INTEGER, \"Order Date\" TEXT, "
                                         "City TEXT);"
                                         "CREATE TABLE Single (City TEXT);"
                                         "CREATE TABLE \"a]b\" (x TEXT);"
                                         "INSERT INTO \"a]b\" VALUES ('one'), ('two');"));
    }

    tw::pages::Wizard& wizard() {
        // Built lazily on first use, so anything a test arranges beforehand is already in place
        // when the wizard reads its services.
        if (!wizard_)
            wizard_ = std::make_unique<tw::pages::Wizard>(tw::pages::WizardServices{
                settings, reporter, messages, dialog, dir.path(), [this] { ++quitCalls; },
                [this](const tw::split::SplitRequest& request, tw::split::SplitView&) {
                    // Each Finish is kept in order and answered with a default outcome instead of
                    // running a split.
                    finished.push_back(request);
                    return tw::split::SplitOutcome{};
                }});
        return *wizard_;
    }

    // Start-up services that open nothing: URLs are only collected in opened, and whether Access
    // is available is the given flag.
    tw::shell::StartUpServices quietStartUp(bool accessAvailable = true) {
        return {[] { return 0.5; }, [this](const QUrl& url) { opened << url; }, [] {},
                [accessAvailable] { return accessAvailable; }};
    }

    // What another program reading the store sees right now.
    QString stored(const char* name) const {
        // A second QSettings over the same ini file, reading the key as section/name; an absent
        // key gives an empty string.
        QSettings reader(settingsPath, QSettings::IniFormat);
        return reader
            .value(QLatin1String(tw::shell::Settings::section) + QLatin1Char('/') +
                   QLatin1String(name))
            .toString();
    }

    QTemporaryDir dir;
    QString settingsPath;
    tw::shell::Settings settings;
    QString databasePath;
    ::RecordingMessages messages;
    ::RecordingReporter reporter;
    ScriptedFileDialog dialog;
    QList<QUrl> opened;
    int quitCalls = 0;
    std::vector<tw::split::SplitRequest> finished; // the splits "Finish" asked for

  private:
    // Declared last, so it is destroyed first, before the members its service lambdas capture
    // through this.
    std::unique_ptr<tw::pages::Wizard> wizard_;
};

inline QStringList texts(std::initializer_list<const char*> items) {
    QStringList list;
    for (const char* item : items)
        list << QString::fromUtf8(item);
    return list;
}

template <typename T> T* child(QWidget& page, const char* name) {
    T* found = page.findChild<T*>(QLatin1String(name));
    // Aborts the whole test program, naming the control and the page, rather than returning null.
    if (!found)
        qFatal("no control %s on %s", name, qPrintable(page.objectName()));
    return found;
}

inline void click(QWidget& page, const char* name) {
    QTest::mouseClick(child<QWidget>(page, name), Qt::LeftButton);
}

} // namespace testing
