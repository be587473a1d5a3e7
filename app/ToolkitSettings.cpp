// SPDX-License-Identifier: MIT
#include "app/ToolkitSettings.h"

#include <QByteArray>
#include <QtGlobal>

void chooseToolkitSettings()
{
    // The window is small: sending its few changed pixels down the X socket costs less
    // than a shared-memory image, which waits for the server before every frame. A
    // setting of the user's own is left alone.
    if (!qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM"))
        qputenv("QT_XCB_NO_MITSHM", QByteArrayLiteral("1"));
}
