// Loading, storing and validating the settings record from its field declarations.
#include "output/settings.h"

#include "base/text_util.h"
#include "platform/codecs.h"
#include "platform/settings_backend.h"

namespace {

// Negation in 32-bit two's complement: the one value without a positive twin stays itself
// instead of overflowing.
int32_t Negate(int32_t v) { return static_cast<int32_t>(0u - static_cast<uint32_t>(v)); }

}  // namespace

Settings::Settings() {
  for (const SettingField& f : kSettingsFields) {
    switch (f.kind) {
      case SettingKind::String: this->*f.text = f.defaultText; break;
      case SettingKind::Integer:
      case SettingKind::FontHeight: this->*f.number = f.defaultNumber; break;
      case SettingKind::Boolean: this->*f.flag = f.defaultNumber != 0; break;
    }
  }
}

int FrameSizeIndex(int32_t width, int32_t height) {
  for (size_t i = 0; i < kFrameSizes.size(); ++i)
    if (kFrameSizes[i].Width == width && kFrameSizes[i].Height == height) return static_cast<int>(i);
  return -1;
}

FrameSize OfferedFrameSize(int index) {
  const int ten = static_cast<int>(kFrameSizes.size());
  if (index >= 0 && index < ten) return kFrameSizes[index];
  if (index >= ten && index < kOfferedFrameSizeCount) return kLargeFrameSizes[index - ten];
  return {640, 480};
}

int OfferedFrameSizeIndex(int32_t width, int32_t height) {
  for (int i = 0; i < kOfferedFrameSizeCount; ++i) {
    const FrameSize size = OfferedFrameSize(i);
    if (size.Width == width && size.Height == height) return i;
  }
  return -1;
}

void ClampSettings(Settings& settings) {
  for (const SettingField& f : kSettingsFields) {
    if ((f.kind != SettingKind::Integer && f.kind != SettingKind::FontHeight) || f.min > f.max) continue;
    int32_t& v = settings.*f.number;
    if (f.code && (v < f.min || v > f.max)) v = f.min;
    if (v < f.min) v = f.min;
    if (v > f.max) v = f.max;
  }
  if (!FrameSizeInRange(settings.Width, settings.Height)) {
    settings.Width = 640;
    settings.Height = 480;
  }
  const Settings defaults;
  for (const SettingField& f : kSettingsFields) {
    if (f.kind != SettingKind::String) continue;
    std::string& text = settings.*f.text;
    if (f.text == &Settings::TextString || f.text == &Settings::MemoString) TruncateCharacters(text, kMaxOverlayText);
    else if (text.size() > kMaxStoredText) text = defaults.*f.text;
  }
  // Otherwise every picture would be rendered only to fail at its write.
  // A panel's raw file is no encoder's, but a panel writes it.
  const bool panelRaw = !settings.Panel.empty() && EqualsNoCase(settings.SaveExt, ".bin");
  if (!IsSaveExtension(settings.SaveExt) && !panelRaw) settings.SaveExt = Settings().SaveExt;
}

bool IsSaveExtension(const std::string& ext) {
  return EncoderForExtension(ext) != nullptr;
}

void LoadSettings(Settings& settings, const SettingsBackend& store) {
  for (const SettingField& f : kSettingsFields) {
    switch (f.kind) {
      case SettingKind::String:
        settings.*f.text = store.ReadString(kSettingsSection, f.key, settings.*f.text);
        break;
      case SettingKind::Integer: {
        int32_t fallback = settings.*f.number;
        // A file written before the three renderings holds only Vivid.
        if (f.number == &Settings::Rendering && settings.Vivid) fallback = 1;
        settings.*f.number = store.ReadInt(kSettingsSection, f.key, fallback);
        break;
      }
      case SettingKind::Boolean:
        settings.*f.flag = store.ReadInt(kSettingsSection, f.key, settings.*f.flag ? 1 : 0) != 0;
        break;
      case SettingKind::FontHeight:
        // The fallback is the stored form of the declared default, so an absent value gives the
        // default height whatever the record held.
        settings.*f.number = Negate(store.ReadInt(kSettingsSection, f.key, Negate(f.defaultNumber)));
        break;
    }
  }
  // Each ranged value is later an index, a divisor or a timer period.
  ClampSettings(settings);
  settings.Vivid = settings.Rendering == 1;
}

bool SaveSettings(const Settings& settings, SettingsBackend& store) {
  for (const SettingField& f : kSettingsFields) {
    switch (f.kind) {
      case SettingKind::String: store.WriteString(kSettingsSection, f.key, settings.*f.text); break;
      case SettingKind::Integer: store.WriteInt(kSettingsSection, f.key, settings.*f.number); break;
      case SettingKind::Boolean: {
        // Vivid tells programs that know no Rendering what they can show of it.
        const bool on = f.flag == &Settings::Vivid ? settings.Rendering == 1 : settings.*f.flag;
        store.WriteInt(kSettingsSection, f.key, on ? 1 : 0);
        break;
      }
      case SettingKind::FontHeight: store.WriteInt(kSettingsSection, f.key, Negate(settings.*f.number)); break;
    }
  }
  return store.Flush();
}

void PackRect(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t& xy, int32_t& wh) {
  // Unsigned arithmetic gives the 32-bit two's-complement results without signed overflow.
  const auto l = static_cast<uint32_t>(left), t = static_cast<uint32_t>(top);
  const auto r = static_cast<uint32_t>(right), b = static_cast<uint32_t>(bottom);
  xy = static_cast<int32_t>((l << 16) | (t & 0xFFFFu));
  wh = static_cast<int32_t>(((r - l) << 16) | (b - t));
}

PackedPair UnpackHalves(int32_t packed) { return {packed >> 16, packed & 0xFFFF}; }
