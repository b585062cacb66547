// The voice path's feed timer on a virtual millisecond tick, also across its wrap.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "audio_path.h"
#include "call_machine.h"
#include "platform/fake_audio.h"

namespace voip {
namespace {

// The tick that arms a feed may be most of a millisecond gone already: the feed comes no
// sooner than a whole delay after it, so a tick later than the delay alone would say.
TEST(AudioPath, AFinishedBlockIsFedAfterAWholeDelay) {
    for (const uint32_t base : {1000u, 0xFFFFFFFFu - 160u}) {
        SCOPED_TRACE(testing::Message() << "from tick " << base);
        uint32_t now = base;
        platform::FakeAudioOptions options;
        options.clock = [&] { return now; };
        options.ownThread = false;
        platform::FakeAudioDevice card(options);
        AudioPath a;
        a.device = &card;
        ASSERT_TRUE(card.OpenPlayback());
        ASSERT_TRUE(voip_waveout_feed(a, CALL_TALKING));
        now += 150;  // the block has played
        card.Advance();
        AudioNotified(a, now);
        const uint32_t finished = now;
        EXPECT_EQ(AudioNextFeedMs(a, finished), static_cast<int32_t>(kFeedDelayMs) + 1);
        AudioFeedDue(a, CALL_TALKING, finished + kFeedDelayMs);
        EXPECT_EQ(card.Played().size(), 1u);
        EXPECT_EQ(AudioNextFeedMs(a, finished + kFeedDelayMs), 1);
        AudioFeedDue(a, CALL_TALKING, finished + kFeedDelayMs + 1);
        EXPECT_EQ(card.Played().size(), 2u);
        EXPECT_EQ(AudioNextFeedMs(a, finished + kFeedDelayMs + 1), -1);
    }
}

}  // namespace
}  // namespace voip
