#pragma once
// Picking pictures for card content. The editors use a file dialog in place
// of a phone's gallery picker, and hand on what that picker would: every
// picked picture at most 1024 × 1024 pixels, re-encoded at quality 70, as a
// temporary copy (the original file is never changed).
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>

class QWidget;

namespace orv::flashcards {

inline constexpr int kPickedImageMaxSide = 1024;
inline constexpr int kPickedImageQuality = 70;

// The chooser: gives the chosen files (empty when cancelled). Tests set their own.
using CardImageChooser = std::function<QStringList(QWidget* context, bool multiple)>;
CardImageChooser& cardImageChooser();

// Runs the chooser and prepares each chosen file. Throws AppError when a chosen
// file cannot be read as a picture or its copy cannot be written.
QStringList pickCardImages(QWidget* context, bool multiple);
// One picture prepared as the picker would (a temporary copy's path).
QString preparePickedImage(const QString& path);

}  // namespace orv::flashcards
