// The test classes of the window tests, one per area.
#pragma once

#include <memory>

#include <QObject>

namespace brimvale::gui::testing {

std::unique_ptr<QObject> NewTpMainTest();
std::unique_ptr<QObject> NewUnpackCommandTest();
std::unique_ptr<QObject> NewErrorHandlerTest();
std::unique_ptr<QObject> NewTpAboutTest();
std::unique_ptr<QObject> NewStartAndDropTest();

}  // namespace brimvale::gui::testing
