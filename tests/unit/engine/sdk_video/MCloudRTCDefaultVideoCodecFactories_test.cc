/*
 * Pins which video codecs the default encoder and decoder factories list, in which order, and what
 * they create. The lists then go through the adapters into payload type assignment and the media
 * engine, where every format gains an rtx partner. Delegates, the preferred codec and the
 * library's codec availability are changed between calls to show which of them the factories look
 * at afresh. Field trials and the availability overrides outlive a single test, so the tests that
 * set them put them back at the end.
 */
#include <gtest/gtest.h>

#include "engine/media/engine/media_engine.h"
#include "engine/pc/media_session.h"
#include "engine/rtc_base/field_trial.h"
#include "engine/sdk/components/video_codec/MCloudRTCDefaultVideoDecoderFactory.h"
#include "engine/sdk/components/video_codec/MCloudRTCDefaultVideoEncoderFactory.h"
#include "engine/sdk/components/video_codec/MCloudRTCVideoCodecFactoryAdapters.h"
#include "engine/sdk/components/video_codec/MCloudRTCVideoDecoderH264.h"
#include "engine/sdk/components/video_codec/MCloudRTCVideoEncoderH264.h"
#include "platform/media/codec_library.h"

namespace {

// Turns each codec into "name" or "name:profile-level-id", so that lists compare as text. A codec
// with parameters must have a profile-level-id, because `at` throws without one.
std::vector<std::string> Names(const std::vector<MCloudRTCVideoCodecInfo>& codecs) {
  std::vector<std::string> out;
  for (const auto& c : codecs) out.push_back(c.name + (c.parameters.empty() ? "" : ":" + c.parameters.at("profile-level-id")));
  return out;
}

TEST(MCloudRTCDefaultVideoCodecFactories, ListThePlatformCodecsInTheirOrders) {
  MCloudRTCDefaultVideoEncoderFactory encoders;
  MCloudRTCDefaultVideoDecoderFactory decoders;
  using V = std::vector<std::string>;
  EXPECT_EQ(Names(MCloudRTCDefaultVideoEncoderFactory::classSupportedCodecs()),
            (V{"H264:640c1f", "H264:42e01f", "JPEG", "H263", "H265"}));
  // With no preferred codec set, an instance lists the same codecs as the class does.
  EXPECT_EQ(Names(encoders.supportedCodecs()), Names(MCloudRTCDefaultVideoEncoderFactory::classSupportedCodecs()));
  // The decoder's H263 entry carries the H.264 baseline parameters; plain Baseline and Main are
  // received as browsers send them.
  EXPECT_EQ(Names(decoders.supportedCodecs()),
            (V{"H264:640c1f", "H264:42e01f", "H265", "H263:42e01f", "JPEG", "H264:42001f", "H264:4d001f"}));
  // The High profile entry comes first in the decoder list, so index 0 is an H264 one.
  const auto h264 = decoders.supportedCodecs()[0].parameters;
  EXPECT_EQ(h264.at("packetization-mode"), "1");
  EXPECT_EQ(h264.at("level-asymmetry-allowed"), "1");

  // A preferred codec moves to the front only if both name and parameters match a listed entry.
  // H263 with a profile-level-id differs from the encoder's bare H263 and changes nothing, and VP8
  // is not added, as it is not in the list.
  struct Case {
    std::optional<MCloudRTCVideoCodecInfo> preferred;
    V expected;
  } cases[] = {
      {MCloudRTCVideoCodecInfo{"H263", {}}, {"H263", "H264:640c1f", "H264:42e01f", "JPEG", "H265"}},
      {MCloudRTCDefaultVideoEncoderFactory::classSupportedCodecs()[1],
       {"H264:42e01f", "H264:640c1f", "JPEG", "H263", "H265"}},
      {MCloudRTCVideoCodecInfo{"H263", {{"profile-level-id", "42e01f"}}}, {"H264:640c1f", "H264:42e01f", "JPEG", "H263", "H265"}},
      {MCloudRTCVideoCodecInfo{"VP8", {}}, {"H264:640c1f", "H264:42e01f", "JPEG", "H263", "H265"}},
  };
  for (const auto& c : cases) {
    // The same factory serves all cases, so each call must also undo the previous preference: in
    // the second case H263 is back behind JPEG.
    encoders.setPreferredCodec(c.preferred);
    EXPECT_EQ(Names(encoders.supportedCodecs()), c.expected) << c.preferred->name;
  }
}

TEST(MCloudRTCDefaultVideoCodecFactories, CreateByExactNameWithTheDelegateOfTheMoment) {
  MCloudRTCDefaultVideoEncoderFactory encoders;
  MCloudRTCDefaultVideoDecoderFactory decoders;
  // No delegate: codecs without one.
  auto plain = std::dynamic_pointer_cast<MCloudRTCVideoEncoderH264>(encoders.createEncoder({"H264", {}}));
  ASSERT_TRUE(plain);
  EXPECT_FALSE(plain->delegate());
  auto delegate = std::make_shared<MCloudRTCVideoCodecSEIProtocol>();
  encoders.setDelegate(delegate);
  decoders.setDelegate(delegate);
  auto encoder = std::dynamic_pointer_cast<MCloudRTCVideoEncoderH264>(encoders.createEncoder({"H264", {}}));
  auto decoder = std::dynamic_pointer_cast<MCloudRTCVideoDecoderH264>(decoders.createDecoder({"H264", {}}));
  ASSERT_TRUE(encoder && decoder);
  EXPECT_EQ(encoder->delegate(), delegate);
  EXPECT_EQ(decoder->delegate(), delegate);
  // A codec keeps the delegate it was given; the factory's is weak.
  auto other = std::make_shared<MCloudRTCVideoCodecSEIProtocol>();
  encoders.setDelegate(other);
  EXPECT_EQ(encoder->delegate(), delegate);
  // This was the only strong reference to the second delegate, so the factory's weak one expires
  // and its getter gives null.
  other.reset();
  EXPECT_FALSE(encoders.delegate());
  // Names must match exactly: lower-case forms of supported codecs are refused just like an
  // unsupported codec.
  for (const char* name : {"h264", "h265", "h263", "jpeg", "VP8", ""}) {
    EXPECT_FALSE(encoders.createEncoder({name, {}})) << name;
    EXPECT_FALSE(decoders.createDecoder({name, {}})) << name;
  }
}

TEST(MCloudRTCDefaultVideoCodecFactories, OfferHoldsTheFormatsTheVideoChannelReceives) {
  auto decoders = std::make_shared<MCloudRTCDefaultVideoDecoderFactory>();
  MCloudRTCVideoDecoderFactoryAdapter adapter(decoders);
  const auto formats = adapter.GetSupportedFormats();
  ASSERT_EQ(formats.size(), 7u);
  EXPECT_TRUE(adapter.CreateVideoDecoder(formats[0]));
  // Index 4 is JPEG in the decoder order, index 0 above is H264.
  EXPECT_TRUE(adapter.CreateVideoDecoder(formats[4]));

  // The trial string is global state, so it is saved here and put back after the loop.
  const std::string trials = webrtc::field_trial::GetFieldTrialString();
  for (bool flexfec : {false, true}) {
    webrtc::field_trial::InitFieldTrialsFromString(flexfec ? "WebRTC-FlexFEC-03-Advertised/Enabled/" : "");
    const auto codecs = webrtc::MediaSessionDescriptionFactory::VideoCodecsForFormats(formats);
    std::vector<std::string> names;
    // The text is the payload type, the name, and then the profile-level-id or, for rtx, the
    // payload type it repairs (apt). With neither, it ends in a space, as in "26 JPEG ".
    for (const auto& c : codecs) names.push_back(std::to_string(c.id) + " " + c.name + " " + c.GetParam("profile-level-id").value_or(c.GetParam("apt").value_or("")));
    // JPEG keeps its static payload type.
    std::vector<std::string> expected = {"96 H264 640c1f", "97 rtx 96",   "99 H264 42e01f", "100 rtx 99",
                                         "101 H265 ",      "107 rtx 101", "108 H263 42e01f", "109 rtx 108",
                                         "26 JPEG ",       "118 rtx 26",  "119 H264 42001f", "120 rtx 119",
                                         "121 H264 4d001f", "122 rtx 121"};
    // FlexFEC goes last with an id of its own, so advertising it shifts none of the other payload
    // types.
    if (flexfec) expected.push_back("35 flexfec-03 ");
    EXPECT_EQ(names, expected);
    // With the trial off, the formats of this factory yield exactly the default codec list.
    if (!flexfec) EXPECT_EQ(codecs, webrtc::MediaSessionDescriptionFactory::DefaultVideoCodecs());
  }
  webrtc::field_trial::InitFieldTrialsFromString(trials);
}

// A codec whose encoder or decoder the codec library cannot make is neither listed nor made.
TEST(MCloudRTCDefaultVideoCodecFactories, CodecsTheLibraryCannotMakeAreLeftOut) {
  using platform::media::VideoCodecFourCC;
  // Both factories exist before any codec is switched off, so the shorter lists below show that
  // availability is asked for at call time and not stored at construction.
  MCloudRTCDefaultVideoEncoderFactory encoders;
  MCloudRTCDefaultVideoDecoderFactory decoders;
  for (const char* name : {"H264", "H265", "H263", "JPEG"}) {
    EXPECT_TRUE(MCloudRTCVideoCodecCanBeMade(name)) << name;
    EXPECT_TRUE(encoders.createEncoder({name, {}})) << name;
    EXPECT_TRUE(decoders.createDecoder({name, {}})) << name;
  }
  for (auto codec : {VideoCodecFourCC::kHEVC, VideoCodecFourCC::kJPEG}) {
    // The override sits outside the factories and applies to new ones too, such as those made for
    // the engine below.
    platform::media::SetVideoCodecUsableForTesting(codec, false);
  }
  using V = std::vector<std::string>;
  // The remaining entries keep their relative order; nothing takes the place of JPEG and H265.
  EXPECT_EQ(Names(encoders.supportedCodecs()), (V{"H264:640c1f", "H264:42e01f", "H263"}));
  EXPECT_EQ(Names(decoders.supportedCodecs()),
            (V{"H264:640c1f", "H264:42e01f", "H263:42e01f", "H264:42001f", "H264:4d001f"}));
  for (const char* name : {"H265", "JPEG"}) {
    EXPECT_FALSE(encoders.createEncoder({name, {}})) << name;
    EXPECT_FALSE(decoders.createDecoder({name, {}})) << name;
  }
  // The media engine offers what both factories list.
  auto engine_encoders = std::make_shared<MCloudRTCVideoEncoderFactoryAdapter>(
      std::make_shared<MCloudRTCDefaultVideoEncoderFactory>());
  auto engine_decoders = std::make_shared<MCloudRTCVideoDecoderFactoryAdapter>(
      std::make_shared<MCloudRTCDefaultVideoDecoderFactory>());
  cricket::MediaEngine::Config config;
  config.video_encoder_formats = engine_encoders->GetSupportedFormats();
  config.video_decoder_formats = engine_decoders->GetSupportedFormats();
  std::vector<std::string> offered;
  for (const auto& c : cricket::MediaEngine::Create(config)->VideoCodecs()) offered.push_back(c.name);
  // The five formats left in the decoder list, in its order, each followed by its rtx, make ten
  // entries.
  EXPECT_EQ(offered, (V{"H264", "rtx", "H264", "rtx", "H263", "rtx", "H264", "rtx", "H264", "rtx"}));
  for (auto codec : {VideoCodecFourCC::kHEVC, VideoCodecFourCC::kJPEG}) {
    // An empty value lifts the override. Without this step, later tests in the process would still
    // find the two codecs missing.
    platform::media::SetVideoCodecUsableForTesting(codec, std::nullopt);
  }
  EXPECT_TRUE(MCloudRTCVideoCodecCanBeMade("H265"));
}

}  // namespace
