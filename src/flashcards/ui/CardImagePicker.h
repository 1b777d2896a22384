#pragma once
// Picking pictures for card content. The editors use the window's file dialog
// in place of a phone's gallery picker, and hand on what that picker would:
// every picked picture at most 1024 × 1024 pixels, re-encoded at quality 70, as
// a temporary copy (the original file is never changed). The copies live as
// long as their PickedImages: the editors store what they keep in the
// documents folder first.
#include <qcoro/qcorotask.h>
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <utility>

class QWidget;

namespace orv::flashcards {

inline constexpr int kPickedImageMaxSide = 1024;
inline constexpr int kPickedImageQuality = 70;

// The temporary copies of one pick, removed with it.
class PickedImages {
 public:
  PickedImages() = default;
  PickedImages(PickedImages&& other) noexcept : paths_(std::exchange(other.paths_, {})) {}
  PickedImages& operator=(PickedImages&& other) noexcept;
  PickedImages(const PickedImages&) = delete;
  PickedImages& operator=(const PickedImages&) = delete;
  ~PickedImages() { discard(); }

  const QStringList& paths() const { return paths_; }
  bool isEmpty() const { return paths_.isEmpty(); }
  qsizetype size() const { return paths_.size(); }
  const QString& first() const { return paths_.first(); }
  void append(const QString& path) { paths_.append(path); }
  // Removes the copies now.
  void discard();

 private:
  QStringList paths_;
};

// The chooser: gives the chosen files (empty when cancelled). By default the
// window's file dialog ("Choose pictures" / "Choose a picture"); tests set their own.
using CardImageChooser = std::function<QCoro::Task<QStringList>(QWidget* context, bool multiple)>;
CardImageChooser& cardImageChooser();

// Runs the chooser and prepares each chosen file. Throws AppError when a chosen
// file cannot be read as a picture or its copy cannot be written (the copies
// made before it are removed).
QCoro::Task<PickedImages> pickCardImages(QWidget* context, bool multiple);
// One picture prepared as the picker would (a temporary copy's path, which the
// caller removes).
QString preparePickedImage(const QString& path);

}  // namespace orv::flashcards
