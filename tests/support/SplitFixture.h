#pragma once

// A recording view and recording reports for the split tests.
#include "RecordingReporters.h"
#include "SqliteFixture.h"
#include "split/SplitView.h"

#include <QTemporaryDir>
#include <QTest>
#include <QVariant>
#include <sqlite3.h>

namespace splittest {

using fixture::TestDb;

// The split's view as a test sees it: what the run set, in order.
class RecordingView final : public tw::split::SplitView {
  public:
    QList<double> values;
    std::function<QString()> text;
    int textsSet = 0;
    int yields = 0;
    int yieldsBeforeClosing = -1;  // the program closes at this yield; -1: never
    bool closeOnceWriting = false; // the program closes at the first yield after a record

    void setProgressValue(double percent) override { values << percent; }
    void setProgressText(std::function<QString()> later) override {
        text = std::move(later);
        ++textsSet;
    }
    bool yield() override {
        if (closeOnceWriting && !values.isEmpty())
            return false;
        return yieldsBeforeClosing < 0 || ++yields < yieldsBeforeClosing;
    }
};

using ::RecordingReports;

} // namespace splittest
