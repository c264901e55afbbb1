#pragma once

#include <QUrl>
#include <functional>

namespace tw::shell {

inline constexpr auto homePageAddress = "https://www.corvatek.example/";

// A number in [0, 1) from a generator seeded with the time of day.
double timeSeededDraw();

// Draws a whole number from 1 to 100 and opens the maker's home page when it is 7.
void MaybeVisitHomePage(const std::function<double()>& draw,
                        const std::function<void(const QUrl&)>& open);

} // namespace tw::shell
