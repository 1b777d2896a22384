// The room chat as members use it: every send refusal with its text, the
// message window and the daily count, the admin's chat settings and the read
// marker.
#include "rooms/RoomChat.h"
#include "rooms/RoomsRig.h"

using namespace orv;
using namespace orv::test;
using cloud::Map;
using cloud::Array;
using cloud::Value;

namespace {

// Each test starts from room ABC123 with ana as admin, ben joined and chat on. Sends go through a
// member's own provider, while stored() asks the back end directly, so a refusal text and the
// absence of a write are checked apart from each other.
class RoomChatTest : public RoomsFixture {
 protected:
  const QString code = QStringLiteral("ABC123");
  void SetUp() override {
    RoomsFixture::SetUp();
    seedRoom(code, member("ana"), Map{{"chatEnabled", true}});
    // A fatal assertion in SetUp keeps the test body from running, so no test works with a ben who
    // has not joined.
    ASSERT_EQ(joinError(member("ben"), code), QString());
    ASSERT_TRUE(member("ben")->room(code)->chatEnabled);
  }
  // Gives the refusal's text, or an empty string when the message was accepted.
  QString send(Member& m, const QString& text, const QString& type = QStringLiteral("chat")) {
    return errorOf(m->sendRoomMessage(code, text, type));
  }
  // The chat's messages as the back end holds them, oldest first.
  std::vector<RoomMessage> stored() {
    std::vector<RoomMessage> out;
    for (const auto& doc : await(backEndStore().getQuery(cloud::Query(RoomPaths::messages(code)).orderBy("timestamp"))).docs) {
      RoomMessage m = RoomMessage::fromSnapshot(doc);
      // System notices share the collection with members' messages; dropping them lets the tests
      // count and index only what was sent.
      if (!m.isSystem()) out.push_back(m);
    }
    return out;
  }
  // Writes past the members' providers. They learn of the change through their own listeners, so a
  // test has to wait for the new value before it relies on a client-side check.
  void setRoom(const Map& fields) {
    asServer([&](cloud::DocumentStore& s) { await(s.update(RoomPaths::room(code), fields)); });
  }
};

TEST_F(RoomChatTest, EverySendCheckRefusesWithItsTextAndWritesNothing) {
  Member& ben = member("ben");
  // Each of the 100 letters becomes "ab", which gives 200 characters without two equal neighbours.
  // The length limit is thus tested without tripping the check for repeated characters.
  const QString x200 = QString(100, QLatin1Char('a')).replace(QLatin1String("a"), QLatin1String("ab"));
  ASSERT_EQ(x200.size(), 200);
  struct Case {
    QString text;
    QString type;
    QString refusal;
  };
  // The order matters: the accepted cases are stored in this order, and the checks at the end
  // address the first two by index. A run of six equal characters passes and seven is refused, for
  // blanks and for other message types too.
  const std::vector<Case> cases = {
      {"   ", "chat", "Message cannot be empty."},
      {"", "shared_deck", ""},  // other types may be empty
      {"  " + x200 + "\n ", "chat", ""},  // blanks around do not count
      {x200 + "a", "chat", "Message too long (max 200 characters)."},
      {"hmmmmmm", "chat", ""},  // six equal letters
      {"hmmmmmmm", "chat", "Message contains too many repeated characters."},
      {"1111111", "chat", "Message contains too many repeated characters."},
      {"a       b", "chat", "Message contains too many repeated characters."},  // seven blanks
      {"!!!!!!!", "shared_deck", "Message contains too many repeated characters."},
      {"mMmMmMmM", "chat", ""},            // case-sensitive
      {"hi\n\n\n\n\n\n\nthere", "chat", ""},  // line breaks are no run
  };
  size_t expectedStored = 0;
  for (const Case& c : cases) {
    // An accepted send yields a null QString, which Qt compares equal to the empty refusal in the
    // table.
    EXPECT_EQ(send(ben, c.text, c.type), c.refusal) << c.text.toStdString();
    if (c.refusal.isEmpty()) ++expectedStored;
    // Runs after refused cases as well. It also gives the stored messages rising timestamps, so
    // stored() returns them in the order they were sent.
    clock_->advance(2000);  // the back end's spacing of chat messages
  }
  const auto messages = stored();
  // Five of the eleven cases are accepted. The assertion is fatal because the lines below index
  // into the list.
  ASSERT_EQ(messages.size(), expectedStored);
  EXPECT_EQ(messages[1].text, x200);  // trimmed
  EXPECT_EQ(messages[1].senderId, "ben");
  EXPECT_EQ(messages[0].type, "shared_deck");
}

TEST_F(RoomChatTest, OnlyMembersOfARoomWithChatOnAndAllowedPost) {
  Member& ana = member("ana");
  Member& ben = member("ben");
  // A room only viewed is not joined: the viewer is refused, and so is a post
  // that skips the client's checks.
  Member& cy = member("cy");
  await(cy->viewRoom(code));
  // Viewing does give cy a room object, so holding one is no proof of membership; viewOnly tells
  // the two apart.
  ASSERT_TRUE(cy->room(code) && cy->room(code)->viewOnly);
  EXPECT_EQ(send(cy, "hello"), "You are not in this room.");
  EXPECT_EQ(send(cy, "", "shared_deck"), "You are not in this room.");
  EXPECT_EQ(errorCode(cy.store().add(RoomPaths::messages(code),
                                     Map{{"senderId", "cy"}, {"text", "hi"}, {"timestamp", 1}, {"type", "chat"}})),
            "permission-denied");
  EXPECT_EQ(send(cy, "hello", "chat"), "You are not in this room.");
  // A code the member holds no room for gets the same text as a room that is only viewed.
  EXPECT_EQ(errorOf(cy->sendRoomMessage("ZZZ999", "hello")), "You are not in this room.");

  setRoom(Map{{"chatAllowedUsers", Array{Value("ana")}}});
  // An empty list restricts nobody, so ben would still get through until the new list has reached
  // his provider. Ana may post under both the old and the new list, so nothing waits for her.
  ASSERT_TRUE(waitUntil([&] { return !ben->room(code)->chatAllowedUsers.isEmpty(); }));
  EXPECT_EQ(send(ben, "hello"), "You are not allowed to chat in this room.");
  EXPECT_EQ(send(ana, "hello"), QString());
  // The admin has no exemption from chat off.
  setRoom(Map{{"chatEnabled", false}});
  // Both providers must have seen the switch, since a send checked against the old state could
  // still be stored and spoil the count below.
  ASSERT_TRUE(waitUntil([&] { return !ana->room(code)->chatEnabled && !ben->room(code)->chatEnabled; }));
  EXPECT_EQ(send(ana, "hello"), "Chat is disabled in this room.");
  EXPECT_EQ(send(ben, "hello"), "Chat is disabled in this room.");  // chat off comes before the list
  // The one message is ana's "hello" from before chat was switched off.
  EXPECT_EQ(stored().size(), 1u);
}

TEST_F(RoomChatTest, AFailedAddIsTheConnectionMessage) {
  Member& ben = member("ben");
  // ben's seat is gone on the back end while his app still holds the room.
  asServer([&](cloud::DocumentStore& s) { await(s.remove(RoomPaths::participant(code, "ben"))); });
  // Lets pending listener events arrive first, so that the next assertion shows the room is still
  // held after them.
  processEvents();
  ASSERT_TRUE(ben->hasRoom(code));
  // The client's checks pass because the room is still held. It is the add itself that fails, and
  // the member sees the general text instead of the back end's error.
  EXPECT_EQ(send(ben, "still here?"), "Failed to send message. Check your connection.");
  EXPECT_TRUE(stored().empty());
}

TEST_F(RoomChatTest, TheChatWindowIsTheNewest80AndTheDailyCountReadsOnlyIt) {
  Member& ben = member("ben");
  setRoom(Map{{"dailyMessageLimit", 0}});  // no limit: the back end counts every message of the day
  const qint64 midnight = clock_->startOfDayMs(clock_->today());
  // Yesterday's message, then 85 of today's.
  const qint64 yesterday = midnight - 3600 * 1000;
  // Kept so that the clock can return to today after yesterday's message is sent.
  const qint64 now = clock_->nowMs();
  clock_->setNow(yesterday);
  ASSERT_EQ(send(ben, "late night"), QString());
  clock_->setNow(now);
  // 85 messages two seconds apart move the clock by under three minutes.
  for (int i = 0; i < 85; ++i) {
    ASSERT_EQ(send(ben, QStringLiteral("msg %1").arg(i)), QString());
    clock_->advance(2000);
  }
  QObject context;
  std::vector<RoomMessage> window;
  auto sub = ben->listenRoomChat(code, &context, kRoomChatWindow, [&](std::vector<RoomMessage> m) { window = std::move(m); });
  ASSERT_TRUE(waitUntil([&] { return !window.empty(); }));
  // Of the 86 messages sent, the oldest six drop out: yesterday's and "msg 0" to "msg 4".
  ASSERT_EQ(window.size(), 80u);
  EXPECT_EQ(window.front().text, "msg 5");  // oldest first
  EXPECT_EQ(window.back().text, "msg 84");
  // The count is 80 although ben sent 85 today, because it sees only the messages passed in.
  EXPECT_EQ(countOwnRoomMessagesToday(window, "ben", midnight), 80);
  EXPECT_EQ(countOwnRoomMessagesToday(window, "ana", midnight), 0);

  // Limits over a window of 22: 20 of ben's today, one of yesterday, a notice.
  std::vector<RoomMessage> small;
  // The first of these is stamped exactly at midnight and counts as today's; the one stamped a
  // millisecond earlier does not. The notice carries ben's id and today's date, yet is left out
  // for its type, so 22 entries give 20.
  for (int i = 0; i < 20; ++i) small.push_back({.senderId = "ben", .timestamp = midnight + i});
  small.push_back({.senderId = "ben", .timestamp = midnight - 1});
  small.push_back({.type = kRoomMessageSystem, .senderId = "ben", .timestamp = midnight + 50});
  JoinedRoom room(code, "Room");
  room.chatEnabled = true;
  room.dailyMessageLimit = 20;
  const int own = countOwnRoomMessagesToday(small, "ben", midnight);
  EXPECT_EQ(own, 20);
  // The limit is reached at equality, with 20 of 20 sent, not only once it is exceeded.
  EXPECT_TRUE(isRoomChatLimitReached(room, own));
  EXPECT_EQ(roomMessagesLeftToday(room, own), 0);
  EXPECT_EQ(roomMessagesLeftToday(room, 3), 17);
  // 25 sent against a limit of 20 gives 0, not -5.
  EXPECT_EQ(roomMessagesLeftToday(room, 25), 0);
  room.dailyMessageLimit = 0;  // no limit, no counter
  EXPECT_FALSE(isRoomChatLimitReached(room, own));
  // nullopt means there is nothing to count down, which a caller must keep apart from 0, where no
  // messages are left.
  EXPECT_EQ(roomMessagesLeftToday(room, own), std::nullopt);
}

TEST_F(RoomChatTest, MessagesReadWithTheChatsDefaults) {
  cloud::DocumentSnapshot doc;
  doc.id = "m1";
  doc.data = Map{{"senderId", "ben"}};
  // Only senderId is present, so each value checked below comes from a default.
  const RoomMessage bare = RoomMessage::fromSnapshot(doc);
  EXPECT_EQ(bare.type, "chat");
  EXPECT_EQ(bare.senderName, "User");
  EXPECT_EQ(bare.timestamp, 0);
  EXPECT_EQ(bare.shownDeckName(), "Flashcard Deck");
  EXPECT_EQ(roomMessageTime(0, *clock_), "01:00");  // epoch 0 in Berlin
  doc.data = Map{{"senderName", ""}, {"type", "system"}, {"systemType", "warn"}, {"timestamp", clock_->nowMs()}};
  const RoomMessage notice = RoomMessage::fromSnapshot(doc);
  EXPECT_TRUE(notice.isSystem());
  // The default name stands in for a missing field only; a name stored as empty stays empty.
  EXPECT_EQ(notice.senderName, "");
  EXPECT_EQ(roomMessageTime(notice.timestamp, *clock_), "09:00");
  const std::vector<std::pair<QString, QString>> emoji = {
      {"join", "👋"}, {"leave", "🚪"}, {"kick", "🚫"}, {"block", "🔒"}, {"warn", "ℹ️"}, {"", "ℹ️"}};
  // An empty system type gets the same sign as "warn".
  for (const auto& [type, shown] : emoji) EXPECT_EQ(roomSystemEmoji(type), shown) << type.toStdString();
}

TEST_F(RoomChatTest, ChatSettingsAreTheAdminsAndReachEveryMember) {
  Member& ana = member("ana");
  Member& ben = member("ben");
  // Ben puts himself on the list here, so a missing admin check would let him grant himself the
  // right to chat. Each of the two setters has its own refusal text.
  EXPECT_EQ(errorOf(ben->updateChatSettings(code, {"ben"}, true, 5)), "Only the room admin can change chat settings.");
  EXPECT_EQ(errorOf(ben->setShowJoinLeaveMessages(code, false)), "Only the room admin can change this setting.");
  EXPECT_EQ(errorOf(ana->updateChatSettings(code, {"ben"}, false, 50)), QString());
  EXPECT_EQ(errorOf(ana->setShowJoinLeaveMessages(code, false)), QString());
  // Reads the document itself, so the values are checked as stored before ben's provider is asked
  // for them.
  const auto doc = read(RoomPaths::room(code));
  EXPECT_EQ(doc.get("chatEnabled"), Value(false));
  EXPECT_EQ(doc.get("dailyMessageLimit"), Value(50));
  EXPECT_EQ(doc.data.value("chatAllowedUsers").toStringList(), QStringList{"ben"});
  EXPECT_EQ(doc.get("showJoinLeaveMessages"), Value(false));
  // Ana's writes reach ben through his listener, so his copy may lag behind the document.
  ASSERT_TRUE(waitUntil([&] { return ben->room(code)->dailyMessageLimit == 50; }));
  EXPECT_FALSE(ben->room(code)->chatEnabled);
  EXPECT_FALSE(ben->room(code)->showJoinLeaveMessages);
}

TEST_F(RoomChatTest, TheReadMarkerDrivesTheUnreadDot) {
  Member& ben = member("ben");
  Preferences& prefs = ben.user->prefs();
  // A room whose chat was never read has marker 0, not an error.
  EXPECT_EQ(loadChatReadMarker(prefs, code), 0);
  saveChatReadMarker(prefs, code, 5000);
  EXPECT_EQ(loadChatReadMarker(prefs, code), 5000);
  // The key ends in the room's code, so each room has its own marker. Under a changed key, markers
  // already saved would read as 0.
  EXPECT_EQ(prefs.getInt("chat_read_ABC123"), 5000);
  JoinedRoom room(code, "Room");
  room.chatEnabled = true;
  EXPECT_TRUE(roomChatHasUnread(room, 5001, 5000));
  // Only a message strictly newer than the marker is unread; one with the marker's own time counts
  // as read.
  EXPECT_FALSE(roomChatHasUnread(room, 5000, 5000));
  // A chat without messages shows no dot, even when it was never opened.
  EXPECT_FALSE(roomChatHasUnread(room, std::nullopt, 0));
  room.chatEnabled = false;
  // With chat off the dot stays hidden, although 9000 is newer than 5000.
  EXPECT_FALSE(roomChatHasUnread(room, 9000, 5000));
}

}  // namespace
