/*
 * Checks how an Action runs the numbered steps of one procedure. An exception thrown from a step,
 * test or loop condition is caught and handed to the reporter with the procedure path, step number
 * and message, and the procedure goes on. A failed test counts as true, a failed loop condition
 * ends the loop, and failures() counts the reports. Also checks the exact text built by
 * composeErrorReport and the FileExists and NullToDefault helpers.
 */
#include "RecordingReporters.h"
#include "TestMain.h"
#include "core/ErrorReport.h"
#include "core/MainHelpers.h"
#include "core/Steps.h"
#include "engine/EngineError.h"

#include <QTemporaryDir>
#include <QTest>
#include <stdexcept>

using tw::core::Action;

namespace {
// Passed to each Action and expected back verbatim. Its trailing space is what separates it from
// "at line" in the composed report.
const QString procedure = QStringLiteral("in Quillbay11/7/2013.Form1.PushButton3_Click ");
}

class ActionsTest : public QObject {
    Q_OBJECT
  private slots:
    void reportTextIsComposedExactly() {
        // The description is followed by CR LF, then the procedure path and step number, then two
        // bare CRs before the closing sentence.
        QCOMPARE(tw::core::composeErrorReport(procedure, 104, QStringLiteral("Boom")),
                 QStringLiteral("Boom\r\nin Quillbay11/7/2013.Form1.PushButton3_Click at line "
                                "104\r\rPlease email screenshot of this message to "
                                "support@corvatek.example"));
        // A description that ends in a line break still gets its own CR LF.
        QVERIFY(tw::core::composeErrorReport(procedure, 100, QStringLiteral("x\r\n"))
                    .startsWith(QStringLiteral("x\r\n\r\nin Quillbay")));
    }

    void failedStepIsReportedAndTheActionGoesOn() {
        RecordingReporter reporter;
        Action action(procedure, reporter);
        QStringList done;
        action.step(100, [&] { done << "100"; });
        action.step(102, [&] { throw tw::engine::EngineError(3024, QStringLiteral("gone")); });
        action.step(104, [&] { done << "104"; });
        // Step 102 threw, yet step 104 still ran, and only the failing step produced a report.
        QCOMPARE(done, (QStringList{"100", "104"}));
        QCOMPARE(reporter.reports.size(), std::size_t(1));
        QCOMPARE(reporter.reports[0].procedurePath, procedure);
        QCOMPARE(reporter.reports[0].step, 102);
        QCOMPARE(reporter.reports[0].description, QStringLiteral("gone"));
    }

    void failedBranchTestCountsAsTrueAndFailedLoopConditionEndsTheLoop() {
        RecordingReporter reporter;
        Action action(procedure, reporter);
        QVERIFY(action.test(106, []() -> bool { throw std::runtime_error("test broke"); }));
        QVERIFY(!action.test(108, [] { return false; }));
        int passes = 0;
        // The condition returns true twice, so passes reaches 2. The third call throws, which
        // reports step 110 and ends the loop.
        while (action.loopWhile(110, [&]() -> bool {
            if (passes == 2)
                throw std::runtime_error("count broke");
            return true;
        }))
            ++passes;
        QCOMPARE(passes, 2);
        QCOMPARE(reporter.steps(), (std::vector<int>{106, 110}));
        QCOMPARE(reporter.reports[0].description, QStringLiteral("test broke"));
        // Steps 106 and 110 failed. Step 108 returned false without throwing, so it is not
        // counted.
        QCOMPARE(action.failures(), 2);
    }

    void everyLaterFailureIsReportedToo() {
        RecordingReporter reporter;
        Action action(procedure, reporter);
        bool open = false;
        action.step(112, [&] { throw tw::engine::EngineError(3051, QStringLiteral("no open")); });
        for (int number : {124, 126, 128})
            action.step(number, [&] {
                if (!open)
                    throw tw::engine::EngineError(3704, QStringLiteral("closed"));
            });
        // All four failures are reported; an earlier failure does not silence later ones.
        QCOMPARE(reporter.steps(), (std::vector<int>{112, 124, 126, 128}));
    }

    void fileExistsAndNullToDefault() {
        QTemporaryDir dir;
        QVERIFY(!tw::core::FileExists(QString()));
        QVERIFY(!tw::core::FileExists(dir.filePath(QStringLiteral("none"))));
        QVERIFY(tw::core::FileExists(dir.path()));
        QCOMPARE(tw::core::NullToDefault(QVariant(), QString()).toString(), QString());
        // A null value becomes the given default, here an empty string that is not null, while a
        // non-null value passes through unchanged.
        QVERIFY(!tw::core::NullToDefault(QVariant(), QString()).isNull());
        QCOMPARE(tw::core::NullToDefault(QVariant(42), QString()).toInt(), 42);
    }
};

TARROWIND_TEST_GUILESS_MAIN(ActionsTest)
#include "test_actions.moc"
