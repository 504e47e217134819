// The analyser's window comes to the front when the tracker asks through its standard input.

#include "raise_on_input.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

#include <unistd.h>

namespace {

QApplication& application() {
    static int argc = 1;
    static char name[] = "raise_on_input_test";
    static char* argv[] = {name, nullptr};
    static QApplication app(argc, argv);
    return app;
}

TEST(RaiseOnInput, EachRequestLineActivatesTheWindowAndTheEndOfInputStopsReading) {
    application();
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    QWidget analyser, other;
    analyser.show();
    other.show();
    subpop::RaiseOnInput raising(ends[0], &analyser);

    for (const char* request : {"raise\n", "ra", "ise\n"}) {
        other.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
        // A request split over two writes counts once, when its line is complete.
        ASSERT_EQ(write(ends[1], request, strlen(request)), static_cast<ssize_t>(strlen(request)));
        QTest::qWait(50);
        EXPECT_EQ(QApplication::activeWindow() == &analyser, request[strlen(request) - 1] == '\n')
            << request;
    }
    // Another line is not a request.
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    ASSERT_EQ(write(ends[1], "lower\n", 6), 6);
    QTest::qWait(50);
    EXPECT_EQ(QApplication::activeWindow(), &other);

    close(ends[1]);
    QTest::qWait(50); // the end of the input is read once and reading stops, without a busy loop
    close(ends[0]);
}

TEST(RaiseOnInput, AReferenceRequestActivatesTheWindowAndNamesTheFile) {
    application();
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    QWidget analyser, other;
    analyser.show();
    other.show();
    subpop::RaiseOnInput raising(ends[0], &analyser);
    QSignalSpy requested(&raising, &subpop::RaiseOnInput::referenceFileRequested);
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));

    // An escaped backslash in the path, then a raise request in the same write.
    const std::string lines = "reference /lab/d\\\\r 1/v.aviMotilityData.dat\nraise\n";
    ASSERT_EQ(write(ends[1], lines.data(), lines.size()), static_cast<ssize_t>(lines.size()));
    QTest::qWait(50);

    EXPECT_EQ(QApplication::activeWindow(), &analyser);
    ASSERT_EQ(requested.size(), 1);
    EXPECT_EQ(requested[0][0].toString(), "/lab/d\\r 1/v.aviMotilityData.dat");
    close(ends[1]);
    close(ends[0]);
}

} // namespace
