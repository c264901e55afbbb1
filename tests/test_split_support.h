#pragma once

// Real SQLite files and a recording split page for the split tests.
#include "core/ErrorReport.h"
#include "core/UserMessages.h"
#include "split/SplitPage.h"

#include <QTemporaryDir>
#include <QTest>
#include <QVariant>
#include <sqlite3.h>

namespace splittest {

// A database file of its own in a temporary folder, with a plain connection for arranging
// and checking.
class TestDb {
  public:
    // A new file; or, given a path, a connection to a file that exists already.
    explicit TestDb(const QString& existing = QString())
        : path_(existing.isEmpty() ? dir_.filePath(QStringLiteral("test.db")) : existing) {
        if (sqlite3_open(path_.toUtf8().constData(), &db_) != SQLITE_OK)
            qFatal("cannot open the test database");
    }
    TestDb(const TestDb&) = delete;
    TestDb& operator=(const TestDb&) = delete;
    ~TestDb() { sqlite3_close(db_); }

    const QString& path() const { return path_; }
    sqlite3* handle() const { return db_; }

    void exec(const QString& sql) const {
        char* error = nullptr;
        if (sqlite3_exec(db_, sql.toUtf8().constData(), nullptr, nullptr, &error) != SQLITE_OK) {
            const QByteArray text = QByteArray(error) + " in: " + sql.toUtf8();
            sqlite3_free(error);
            qFatal("%s", text.constData());
        }
    }

    // Every row of a query; a Null is a null QVariant, text a QString, integers qint64.
    QList<QVariantList> rows(const QString& sql) const {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db_, sql.toUtf8().constData(), -1, &statement, nullptr) != SQLITE_OK)
            qFatal("%s in: %s", sqlite3_errmsg(db_), sql.toUtf8().constData());
        QList<QVariantList> result;
        while (sqlite3_step(statement) == SQLITE_ROW) {
            QVariantList row;
            for (int c = 0; c < sqlite3_column_count(statement); ++c) {
                switch (sqlite3_column_type(statement, c)) {
                case SQLITE_NULL:
                    row << QVariant();
                    break;
                case SQLITE_INTEGER:
                    row << QVariant(qint64(sqlite3_column_int64(statement, c)));
                    break;
                default:
                    row << QVariant(QString::fromUtf8(
                        reinterpret_cast<const char*>(sqlite3_column_text(statement, c))));
                }
            }
            result << row;
        }
        sqlite3_finalize(statement);
        return result;
    }

    QStringList columns(const QString& table) const {
        QStringList names;
        for (const QVariantList& row :
             rows(QStringLiteral("SELECT name FROM pragma_table_info('%1')").arg(table)))
            names << row.at(0).toString();
        return names;
    }

  private:
    QTemporaryDir dir_;
    QString path_;
    sqlite3* db_ = nullptr;
};

// The split page as a test sees it: what the run set, in order.
class RecordingPage final : public tw::split::SplitPage {
  public:
    tw::split::SplitChoices chosen;
    QString caption = QStringLiteral("Finish");
    QList<bool> running;
    QList<double> values;
    std::function<QString()> text;
    int textsSet = 0;
    std::shared_ptr<QAbstractItemModel> grid;
    int unbinds = 0;
    int restores = 0;
    int yields = 0;
    int yieldsBeforeClosing = -1;  // the program closes at this yield; -1: never
    bool closeOnceWriting = false; // the program closes at the first yield after a record
    int ends = 0;

    tw::split::SplitChoices choices() const override { return chosen; }
    QString finishCaption() const override { return caption; }
    void setFinishCaption(const QString& newCaption) override { caption = newCaption; }
    void setRunning(bool on) override { running << on; }
    void setProgressValue(double percent) override { values << percent; }
    void setProgressText(std::function<QString()> later) override {
        text = std::move(later);
        ++textsSet;
    }
    void bindGrid(std::shared_ptr<QAbstractItemModel> model) override { grid = std::move(model); }
    void unbindGrid() override {
        grid.reset();
        ++unbinds;
    }
    void restoreIfMinimised() override { ++restores; }
    bool yield() override {
        if (closeOnceWriting && !values.isEmpty())
            return false;
        return yieldsBeforeClosing < 0 || ++yields < yieldsBeforeClosing;
    }
    void endProgram() override { ++ends; }
};

// Error reports as "step: description", plain messages as they are.
class RecordingReports final : public tw::core::ErrorReporter, public tw::core::UserMessages {
  public:
    QStringList reports;
    QStringList procedures;
    QStringList messages;

    void ErrorReport(const QString& procedure, int step, const QString& description) override {
        procedures << procedure;
        reports << QStringLiteral("%1: %2").arg(step).arg(description);
    }
    void showMessage(const QString& text) override { messages << text; }
};

} // namespace splittest
