#pragma once

#include "core/ErrorReport.h"
#include "core/UserMessages.h"

#include <QStringList>
#include <vector>

// Test stand-ins for the message boxes: they record what would have been shown.
struct RecordingMessages : tw::core::UserMessages {
    QStringList shown;
    void showMessage(const QString& text) override { shown << text; }
};

struct RecordedReport {
    QString procedurePath;
    int step = 0;
    QString description;
};

struct RecordingReporter : tw::core::ErrorReporter {
    std::vector<RecordedReport> reports;
    void ErrorReport(const QString& procedurePath, int step, const QString& description) override {
        reports.push_back({procedurePath, step, description});
    }
    std::vector<int> steps() const {
        std::vector<int> numbers;
        for (const RecordedReport& report : reports)
            numbers.push_back(report.step);
        return numbers;
    }
    // Each report as "step: description".
    QStringList lines() const {
        QStringList texts;
        for (const RecordedReport& report : reports)
            texts << QStringLiteral("%1: %2").arg(report.step).arg(report.description);
        return texts;
    }
};

// Both at once, for code that reports failures and shows messages.
struct RecordingReports final : RecordingReporter, RecordingMessages {};
