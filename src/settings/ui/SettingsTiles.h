#pragma once
// The building blocks of the settings drawer: row tiles with an icon, a title
// and a subtitle (with a chevron, or with a switch), the stat tiles, the small
// edit button, section headers, cards and the glow behind the list.
#include <QColor>
#include <QString>
#include <QWidget>
#include <functional>

class QMouseEvent;
class QVariantAnimation;

namespace orv::ui {
class TextBlock;
}

namespace orv {

// A left-button release inside the widget (what counts as a tap).
bool isTapRelease(QMouseEvent* e, const QWidget* w);

// Painted glyphs of the drawer's rows (no icon font is bundled).
enum class SettingsGlyph {
  Font, DigitSize, Flip, Coffee, Buddy, Immersive, Bell, Help, Shield, CloudSync, Logout, Delete,
  Person, Edit, Store, Chevron, Flame, Lock, Check, Grade, ExpandMore, ExpandLess
};
void paintSettingsGlyph(QPainter& p, SettingsGlyph glyph, const QRectF& box, const QColor& color);

// A fixed-size painted glyph.
class GlyphView : public QWidget {
  Q_OBJECT
 public:
  GlyphView(SettingsGlyph glyph, QColor color, int size, QWidget* parent = nullptr);
  void setColor(const QColor& color);
  void setGlyph(SettingsGlyph glyph);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  SettingsGlyph glyph_;
  QColor color_;
};

// A row: the icon in a 36 × 36 tinted square, the title over the optional
// subtitle, a chevron when it has a tap action, a bottom divider unless last.
// A tap anywhere on the row gives a selection click and runs the action.
class SettingsActionTile : public QWidget {
  Q_OBJECT
 public:
  SettingsActionTile(SettingsGlyph icon, QColor color, const QString& title, const QString& subtitle = QString(),
                     std::function<void()> onTap = {}, bool isLast = false, QWidget* parent = nullptr);

  QString title() const { return title_; }
  QString subtitle() const { return subtitle_; }
  void setSubtitle(const QString& subtitle);
  void setColor(const QColor& color);
  bool isLast() const { return isLast_; }
  void setLast(bool last);
  bool hasChevron() const { return bool(onTap_); }
  // What a tap does (tests drive taps through it).
  void tap();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

  QWidget* trailingSlot() const { return trailing_; }

 private:
  friend class SettingsSwitchTile;
  SettingsGlyph icon_;
  QColor color_;
  QString title_;
  QString subtitle_;
  std::function<void()> onTap_;
  bool isLast_;
  ui::TextBlock* titleView_;
  ui::TextBlock* subtitleView_;
  QWidget* trailing_;
};

// The 46 × 26 switch: accent track with a glow when on, white at 0.12 when
// off; colour and knob move over 240 ms. A tap asks for the negated value; the
// shown value always comes from setValue.
class SettingsSwitch : public QWidget {
  Q_OBJECT
 public:
  explicit SettingsSwitch(QWidget* parent = nullptr);
  bool value() const { return value_; }
  void setValue(bool on);
  void setAccent(const QColor& color, const QColor& glow);
  // Position of the knob (0 = left/off, 1 = right/on) as currently drawn.
  double knobPosition() const { return pos_; }
  void tap();

 Q_SIGNALS:
  void changeRequested(bool value);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  bool value_ = false;
  double pos_ = 0;
  QColor accent_;
  QColor glow_;
  QVariantAnimation* anim_;
};

// The same row with a switch at the end; only the switch reacts to taps.
class SettingsSwitchTile : public SettingsActionTile {
  Q_OBJECT
 public:
  SettingsSwitchTile(SettingsGlyph icon, QColor color, const QString& title, const QString& subtitle, bool value,
                     std::function<void(bool)> onChange, bool isLast = false, QWidget* parent = nullptr);
  SettingsSwitch* switchView() const { return switch_; }
  bool value() const;
  void setValue(bool on);
  void setAccent(const QColor& color, const QColor& glow);

 private:
  SettingsSwitch* switch_;
};

// Rounded box tinted with the colour: the icon, then the value over the label.
class SettingsStatTile : public QWidget {
  Q_OBJECT
 public:
  SettingsStatTile(QWidget* icon, const QString& value, const QString& label, QColor color, QWidget* parent = nullptr);
  QString valueText() const;
  void setValueText(const QString& value);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor color_;
  ui::TextBlock* value_;
};

// The small rounded square with an edit glyph.
class SettingsIconButton : public QWidget {
  Q_OBJECT
 public:
  explicit SettingsIconButton(std::function<void()> onTap, QWidget* parent = nullptr);
  void tap();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  std::function<void()> onTap_;
};

// Section header: spaced small capitals, a gap and a hairline to the end.
QWidget* makeSectionHeader(const QString& title, QWidget* parent = nullptr);

// The rounded card around tiles (white at 0.05, border white at 0.09).
class SettingsCard : public QWidget {
  Q_OBJECT
 public:
  explicit SettingsCard(QWidget* parent = nullptr);
  // Adds a tile (or any row) at the end.
  void addRow(QWidget* row);
  void clearRows();

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// 260 × 260 oval with a radial gradient from colour at 0.11 + 0.07 t to clear.
class SettingsGlowBlob : public QWidget {
  Q_OBJECT
 public:
  explicit SettingsGlowBlob(QWidget* parent = nullptr);
  void setColor(const QColor& color);
  void setT(double t);
  double t() const { return t_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor color_;
  double t_ = 0;
};

}  // namespace orv
