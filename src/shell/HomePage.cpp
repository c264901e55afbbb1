/*
 * Opens the home page on a one-in-a-hundred draw.
 */
#include "shell/HomePage.h"

#include <QRandomGenerator>
#include <QTime>

namespace tw::shell {

double timeSeededDraw() {
    QRandomGenerator generator(quint32(QTime::currentTime().msecsSinceStartOfDay()));
    return generator.generateDouble();
}

void MaybeVisitHomePage(const std::function<double()>& draw,
                        const std::function<void(const QUrl&)>& open) {
    // Scaled to 0..99 plus one gives 1..100; 7 comes from draws from about 0.06 up to 0.07.
    const int number = int(draw() * 100) + 1;
    if (number == 7)
        open(QUrl(QLatin1String(homePageAddress)));
}

} // namespace tw::shell
