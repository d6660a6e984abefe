#pragma once
// The group details' change of picture: the avatar picker (file or camera, no
// deletion), the upload size check, then the group's new picture.

#include <QString>
#include <qcorotask.h>

#include "ui/avatar_crop/avatar_crop_screen.h"

class QWidget;

namespace app {

class AppController;

QCoro::Task<> changeGroupAvatar(QWidget* sheet, AppController* controller, QString chatId);

}  // namespace app
