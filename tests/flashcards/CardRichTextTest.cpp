// Card faces on a text document: delta -> document -> delta gives the delta
// back (unknown attributes and embeds byte for byte), edits through the
// toolbar change only what they touch, and the embeds are drawn by the
// builders (pictures, placeholders, occlusion masks).
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QToolButton>

#include "flashcards/CardContent.h"
#include "flashcards/CardImages.h"
#include "flashcards/Cloze.h"
#include "flashcards/ui/CardEmbeds.h"
#include "flashcards/ui/CardRichText.h"
#include "platform/AppInfo.h"
#include "support/TestSupport.h"

using namespace orv;
using namespace orv::flashcards;

namespace {

QString roundTrip(const QString& delta) {
  QTextDocument doc;
  setCardContent(doc, delta);
  return cardContentOf(doc);
}

class CardRichTextTest : public test::ProfileTest {
 protected:
  void TearDown() override {
    resetAppInfoForTests();
    ProfileTest::TearDown();
  }
  // A picture in the documents folder, as "local://" + name.
  QString localPicture(const QString& name, QSize size, QColor color = Qt::green) {
    cacheDocumentsDirectory();
    QDir().mkpath(documentsDirectoryPath());
    QImage img(size, QImage::Format_ARGB32);
    img.fill(color);
    EXPECT_TRUE(img.save(documentsDirectoryPath() + QLatin1Char('/') + name));
    return QStringLiteral("local://") + name;
  }
};

}  // namespace

TEST_F(CardRichTextTest, DeltaRoundTripKeepsEveryAttributeAndEmbed) {
  const char* cases[] = {
      R"([{"insert":"Hello\n"}])",
      R"([{"insert":"a "},{"insert":"bold","attributes":{"bold":true}},{"insert":" and "},)"
      R"({"insert":"all","attributes":{"italic":true,"underline":true,"strike":true}},{"insert":"\n"}])",
      // Colours keep their spelling; attributes this document does not know keep their place.
      R"([{"insert":"x","attributes":{"color":"#B794F6","bold":true}},{"insert":"y","attributes":{"font":"serif","bold":true,"size":"large"}},{"insert":"\n"}])",
      R"([{"insert":"z","attributes":{"background":"#ff0","link":"https://example.org","script":"super"}},{"insert":"\n"}])",
      // Line attributes ride on the newline: headings, lists, and unknown ones.
      R"([{"insert":"Title"},{"insert":"\n","attributes":{"header":1}},{"insert":"one"},{"insert":"\n","attributes":{"list":"bullet"}},)"
      R"({"insert":"two"},{"insert":"\n","attributes":{"list":"bullet"}},{"insert":"first"},{"insert":"\n","attributes":{"indent":1,"list":"ordered"}},)"
      R"({"insert":"centred"},{"insert":"\n","attributes":{"align":"center"}},{"insert":"todo"},{"insert":"\n","attributes":{"list":"checked"}},)"
      R"({"insert":"code"},{"insert":"\n","attributes":{"code-block":true}}])",
      // Embeds of every kind, also unknown ones with attributes, side by side and between lines.
      R"([{"insert":"Look: "},{"insert":{"image":"local://a.png"}},{"insert":{"image":"https://example.org/b.png"},"attributes":{"width":"120"}},)"
      R"({"insert":"\n"},{"insert":{"video":"https://example.org/v.mp4"}},{"insert":"\n"},{"insert":{"formula":"e=mc^2"}},{"insert":"\n"}])",
      R"([{"insert":{"occlusion":"{\"image\":\"local://p.png\",\"aspect\":1.5,\"target\":-1,\"reveal\":false,\"regions\":[{\"x\":0.1,\"y\":0.2,\"w\":0.3,\"h\":0.4}]}"}},{"insert":"\n"}])",
      R"([{"insert":"a\n\n\nb\n"}])",
      R"([{"insert":"\n\nafter blank lines\n"}])",
      R"([{"insert":"h\u00e9llo \ud83d\udc4b \u2026\n"}])",
      R"([{"insert":"bold line","attributes":{"bold":true}},{"insert":"\n","attributes":{"header":2}}])",
  };
  for (const char* c : cases) {
    const QString delta = contentText(Map::parse(c));  // compact, as stored
    EXPECT_EQ(roundTrip(delta), delta) << c;
  }
  // The faces the app writes itself survive too.
  for (const QString& face : {buildClozeAnswerDelta(QStringLiteral("The {{c1::heart}} pumps."), 1),
                              occlusionFaces(OcclusionCardData{QStringLiteral("local://p.png"), 0.75, 2, false, {{0, 0, 0.5, 0.5}}}).second,
                              plainTextContent(QStringLiteral("plain"))})
    EXPECT_EQ(roundTrip(face), face);
}

TEST_F(CardRichTextTest, DeltasAreNormalisedAndPlainFacesOpenAsText) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {R"([])", R"([{"insert":"\n"}])"},
      {R"([{"insert":"no newline"}])", R"([{"insert":"no newline\n"}])"},
      {R"([{"insert":"a"},{"insert":"b"},{"insert":"\n"}])", R"([{"insert":"ab\n"}])"},  // equal runs join
      {R"([{"insert":"a","attributes":{}},{"insert":"\n"}])", R"([{"insert":"a\n"}])"},
      {R"([{"insert":"x"},{"insert":42},{"nope":1},{"insert":"y\n"}])", R"([{"insert":"xy\n"}])"},  // not operations
      {"Just typed text", R"([{"insert":"Just typed text\n"}])"},                                      // not JSON
      {R"({"insert":"an object"})", R"([{"insert":"{\"insert\":\"an object\"}\n"}])"},             // JSON, not a list
  };
  for (const auto& c : cases) EXPECT_EQ(roundTrip(QString::fromUtf8(c.in)).toStdString(), c.out) << c.in;

  QTextDocument doc;
  setCardContent(doc, QStringLiteral("[]"));
  EXPECT_TRUE(isEmptyCardDocument(doc));
  setCardContent(doc, QStringLiteral(R"([{"insert":{"image":"local://a.png"}},{"insert":"\n"}])"));
  EXPECT_FALSE(isEmptyCardDocument(doc));
  ASSERT_EQ(documentEmbeds(doc).size(), 1u);
  EXPECT_EQ(documentEmbeds(doc)[0].dump(), R"({"image":"local://a.png"})");
}

TEST_F(CardRichTextTest, ToolbarEditsChangeOnlyWhatTheyTouch) {
  CardContentEditor editor;
  CardFormatToolbar toolbar(&editor);
  editor.setContent(QStringLiteral(R"([{"insert":"keep","attributes":{"font":"serif","bold":true}},{"insert":" plain"},{"insert":{"image":"local://a.png"}},{"insert":"\n"}])"));
  auto select = [&](int from, int to) {
    QTextCursor c(editor.document());
    c.setPosition(from);
    c.setPosition(to, QTextCursor::KeepAnchor);
    editor.setTextCursor(c);
  };
  // Unbolding the first word keeps its unknown attribute.
  select(0, 4);
  toolbar.trigger(QStringLiteral("bold"));
  EXPECT_EQ(editor.content().toStdString(),
            R"([{"insert":"keep","attributes":{"font":"serif"}},{"insert":" plain"},{"insert":{"image":"local://a.png"}},{"insert":"\n"}])");
  // Italic over text and the picture: the picture stays as it was.
  select(5, 11);
  toolbar.trigger(QStringLiteral("italic"));
  EXPECT_EQ(editor.content().toStdString(),
            R"([{"insert":"keep","attributes":{"font":"serif"}},{"insert":" "},{"insert":"plain","attributes":{"italic":true}},)"
            R"({"insert":{"image":"local://a.png"}},{"insert":"\n"}])");
  // Clear formatting drops every attribute of the text it covers.
  select(0, 11);
  toolbar.trigger(QStringLiteral("clear"));
  EXPECT_EQ(editor.content().toStdString(), R"([{"insert":"keep plain"},{"insert":{"image":"local://a.png"}},{"insert":"\n"}])");
  // A heading and a list on the line; undo walks back in order.
  toolbar.trigger(QStringLiteral("header"));
  EXPECT_EQ(editor.content().toStdString(),
            R"([{"insert":"keep plain"},{"insert":{"image":"local://a.png"}},{"insert":"\n","attributes":{"header":1}}])");
  EXPECT_EQ(toolbar.button(QStringLiteral("header"))->text(), QStringLiteral("H1"));
  toolbar.trigger(QStringLiteral("bullet"));
  EXPECT_EQ(editor.content().toStdString(),
            R"([{"insert":"keep plain"},{"insert":{"image":"local://a.png"}},{"insert":"\n","attributes":{"header":1,"list":"bullet"}}])");
  EXPECT_TRUE(toolbar.button(QStringLiteral("bullet"))->isChecked());
  toolbar.trigger(QStringLiteral("bullet"));
  toolbar.trigger(QStringLiteral("undo"));
  EXPECT_TRUE(editor.content().contains(QStringLiteral(R"("list":"bullet")")));
  // Typing right after the picture gives plain text, not a second picture.
  QTextCursor end(editor.document());
  end.movePosition(QTextCursor::End);
  editor.setTextCursor(end);
  editor.insertPlainText(QStringLiteral("!"));
  EXPECT_EQ(documentEmbeds(*editor.document()).size(), 1u);
  EXPECT_TRUE(editor.content().contains(QStringLiteral(R"({"insert":"!")")));
}

TEST_F(CardRichTextTest, OcclusionMaskCoversTheRightBoxes) {
  // Box i is covered on each side of: three cards (targets 0..2) and the all-card (-1).
  const std::vector<OcclusionRegion> boxes{{0.0, 0.0, 0.25, 0.25}, {0.5, 0.5, 0.25, 0.25}, {0.75, 0.0, 0.25, 0.5}};
  const struct {
    int target;
    bool reveal;
    std::vector<bool> masked;
  } cases[] = {
      {0, false, {true, true, true}}, {1, false, {true, true, true}},  {2, false, {true, true, true}},
      {1, true, {true, false, true}}, {0, true, {false, true, true}},  {-1, false, {true, true, true}},
      {-1, true, {false, false, false}},
  };
  for (const auto& c : cases)
    for (int i = 0; i < 3; ++i)
      EXPECT_EQ(OcclusionMaskPainter(boxes, c.target, c.reveal).masks(i), c.masked[size_t(i)])
          << "target " << c.target << " reveal " << c.reveal << " box " << i;

  EXPECT_EQ(regionToRect(boxes[2], QSizeF(400, 200)), QRectF(300, 0, 100, 100));
  EXPECT_EQ(regionToRect(OcclusionRegion::fromCorners(0.9, 0.8, -0.5, 1.7), QSizeF(100, 100)), QRectF(0, 80, 90, 20));

  // Pixels: on the back of card 1 the second box shows the picture, the others the mask colour.
  QImage canvas(400, 200, QImage::Format_ARGB32);
  canvas.fill(Qt::white);
  {
    QPainter p(&canvas);
    OcclusionMaskPainter(boxes, 1, true).paint(p, canvas.size());
  }
  EXPECT_EQ(canvas.pixelColor(50, 25), kOcclusionMask);    // box 0
  EXPECT_EQ(canvas.pixelColor(250, 125), QColor(Qt::white));  // box 1, open
  EXPECT_EQ(canvas.pixelColor(350, 50), kOcclusionMask);   // box 2
  EXPECT_EQ(canvas.pixelColor(150, 150), QColor(Qt::white));  // outside every box

  OcclusionMaskPainter front(boxes, 1, false), back(boxes, 1, true);
  EXPECT_TRUE(back.shouldRepaint(front));
  EXPECT_FALSE(OcclusionMaskPainter(boxes, 1, true).shouldRepaint(back));
  EXPECT_TRUE(OcclusionMaskPainter({boxes[0]}, 1, true).shouldRepaint(back));
}

TEST_F(CardRichTextTest, EmbedBuildersPickThePictureOrThePlaceholder) {
  const QString wide = localPicture(QStringLiteral("wide.png"), QSize(800, 400));
  EmbedBox picture = CardImageEmbedBuilder::build(wide);
  ASSERT_EQ(picture.kind(), EmbedBox::Kind::Picture);
  EXPECT_EQ(picture.size(300), QSizeF(300, 150));  // "contain": the proportions kept
  EXPECT_EQ(picture.size(2000), QSizeF(800, 400));  // never blown up past its pixels

  // Pictures that are not (yet) on this device, and web addresses that are not ours.
  for (const QString& ref : {QStringLiteral("local://missing.png"), QStringLiteral("/elsewhere/missing.png"),
                             QStringLiteral("https://example.org/x.png"), QStringLiteral("local://../escape.png"),
                             QStringLiteral("data:image/png;base64,AAAA")})
    EXPECT_EQ(CardImageEmbedBuilder::build(ref).kind(), EmbedBox::Kind::Unavailable) << ref.toStdString();
  QFile broken(documentsDirectoryPath() + QStringLiteral("/broken.png"));
  ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
  broken.write("not a picture");
  broken.close();
  EXPECT_EQ(CardImageEmbedBuilder::build(QStringLiteral("local://broken.png")).kind(), EmbedBox::Kind::Unavailable);

  // Occlusion payloads: readable ones draw their picture in a box of their
  // aspect (square when it is 0); unreadable ones the occlusion placeholder.
  OcclusionCardData data{wide, 2.0, 0, false, {{0.1, 0.1, 0.2, 0.2}}};
  EmbedBox occ = OcclusionEmbedBuilder::build(data.toJsonText());
  ASSERT_EQ(occ.kind(), EmbedBox::Kind::Occlusion);
  EXPECT_EQ(occ.base(), EmbedBox::Base::Picture);
  EXPECT_EQ(occ.size(400), QSizeF(400, 200 + 16));
  data.aspect = 0;
  EXPECT_EQ(OcclusionEmbedBuilder::build(data.toJsonText()).size(300), QSizeF(300, 300 + 16));
  data.image = QStringLiteral("local://not-synced.png");
  EXPECT_EQ(OcclusionEmbedBuilder::build(data.toJsonText()).base(), EmbedBox::Base::Unavailable);
  for (const char* bad : {"not json", R"({"aspect":1})", R"({"image":7})", "[]"})
    EXPECT_EQ(OcclusionEmbedBuilder::build(QString::fromUtf8(bad)).kind(), EmbedBox::Kind::OcclusionUnavailable) << bad;
  EXPECT_EQ(OcclusionImageUnavailableBox::size(300).height(), 120);

  // The placeholders carry their texts; a document with such an embed lays out and paints.
  CardContentView view;
  view.resize(420, 10);
  view.setContent(QStringLiteral(R"([{"insert":"before"},{"insert":{"image":"local://missing.png"}},{"insert":"\n"}])"));
  EXPECT_GT(view.heightForWidth(420), int(ImageUnavailableBox::size(400).height()));
  QImage shot(420, view.heightForWidth(420), QImage::Format_ARGB32);
  shot.fill(Qt::black);
  view.resize(shot.size());
  view.render(&shot);
  EXPECT_EQ(ImageUnavailableBox::kTitle, QStringLiteral("Image unavailable"));
  EXPECT_EQ(ImageUnavailableBox::kDetail, QStringLiteral("It may not have synced to this device yet."));
  EXPECT_EQ(OcclusionImageUnavailableBox::kText, QStringLiteral("Occlusion image unavailable"));
}
