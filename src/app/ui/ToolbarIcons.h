#pragma once

#include "common/Namespaces.h"

#include <QIcon>

namespace tess::app::ui {

// The toolbar pictures, painted by the program itself.
enum class ToolbarPicture { Home, Model, Para, DataBase, Help, Close };

QIcon ToolbarIcon(ToolbarPicture picture);

// The program's icon (window, task bar), painted from the same drawing as the installed icons.
QIcon ProgramIcon();

} // namespace tess::app::ui
