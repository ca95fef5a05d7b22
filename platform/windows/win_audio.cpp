// Sound through WASAPI in shared mode, event-driven: a render thread of our
// own fills the device's buffer with the kit's mix each time the device asks.
// The stream is opened in the kit's format; the audio engine converts it to
// the device's (AUTOCONVERTPCM with its default resampler), or, where that
// is refused, the device takes the format as it is.
#include <audioclient.h>
#include <mmdeviceapi.h>

#include <atomic>
#include <future>
#include <mutex>
#include <string>
#include <thread>

#include "platform/windows/win_window.h"

#ifndef AUDCLNT_STREAMFLAGS_AUTOCONVERTPCM
#define AUDCLNT_STREAMFLAGS_AUTOCONVERTPCM 0x80000000
#endif
#ifndef AUDCLNT_STREAMFLAGS_SRC_DEFAULT_QUALITY
#define AUDCLNT_STREAMFLAGS_SRC_DEFAULT_QUALITY 0x08000000
#endif

namespace platform::detail {

namespace {

// The endpoint's friendly name ({a45c254e-df1c-4efd-8020-67d146a850e0}, 14).
constexpr PROPERTYKEY kFriendlyName{
    {0xa45c254e, 0xdf1c, 0x4efd, {0x80, 0x20, 0x67, 0xd1, 0x46, 0xa8, 0x50, 0xe0}}, 14};
constexpr REFERENCE_TIME kBufferDuration = 300000;  // 30 ms, in 100 ns units
constexpr DWORD kStalledMs = 2000;  // no request from the device for this long: lost

template <class T>
void Release(T*& object) {
  if (object) object->Release();
  object = nullptr;
}

// COM on the calling thread, for the device list.
void EnsureCom() {
  thread_local bool done = false;
  if (!done) {
    // Already initialised otherwise (RPC_E_CHANGED_MODE) is fine too.
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    done = true;
  }
}

IMMDeviceEnumerator* Enumerator() {
  IMMDeviceEnumerator* enumerator = nullptr;
  if (FAILED(CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_ALL,
                              __uuidof(IMMDeviceEnumerator),
                              reinterpret_cast<void**>(&enumerator))))
    return nullptr;
  return enumerator;
}

// Output `index` of the active outputs, -1 the system's default; null when
// there is none.
IMMDevice* Device(int index) {
  IMMDeviceEnumerator* enumerator = Enumerator();
  if (!enumerator) return nullptr;
  IMMDevice* device = nullptr;
  if (index < 0) {
    if (FAILED(enumerator->GetDefaultAudioEndpoint(eRender, eConsole, &device))) device = nullptr;
  } else {
    IMMDeviceCollection* devices = nullptr;
    if (SUCCEEDED(enumerator->EnumAudioEndpoints(eRender, DEVICE_STATE_ACTIVE, &devices))) {
      if (FAILED(devices->Item(UINT(index), &device))) device = nullptr;
      Release(devices);
    }
  }
  Release(enumerator);
  return device;
}

std::string Utf8(const wchar_t* text) {
  const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (size <= 1) return {};
  std::string out(size_t(size - 1), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
  return out;
}

// The open output; the render thread owns the COM objects.
std::thread renderThread;
HANDLE stopEvent = nullptr;
std::mutex fillLock;
AudioFill audioFill = nullptr;
std::atomic<bool> audioLost{false};
bool audioOpen = false;

struct Stream {
  IAudioClient* client = nullptr;
  IAudioRenderClient* render = nullptr;
  HANDLE ready = nullptr;
  UINT32 bufferFrames = 0;
  int frameBytes = 0;

  ~Stream() {
    if (client) client->Stop();
    Release(render);
    Release(client);
    if (ready) CloseHandle(ready);
  }

  // Fills what the device has room for; false when the device is gone.
  bool Fill() {
    UINT32 padding = 0;
    if (FAILED(client->GetCurrentPadding(&padding))) return false;
    const UINT32 frames = bufferFrames - padding;
    if (frames == 0) return true;
    BYTE* data = nullptr;
    if (FAILED(render->GetBuffer(frames, &data))) return false;
    {
      std::lock_guard<std::mutex> hold(fillLock);
      audioFill(data, int(frames) * frameBytes);
    }
    return SUCCEEDED(render->ReleaseBuffer(frames, 0));
  }

  bool Open(IMMDevice* device, const AudioFormat& format) {
    if (FAILED(device->Activate(__uuidof(IAudioClient), CLSCTX_ALL, nullptr,
                                reinterpret_cast<void**>(&client))))
      return false;
    WAVEFORMATEX wave{};
    wave.wFormatTag = WAVE_FORMAT_PCM;
    wave.nChannels = WORD(format.channels);
    wave.nSamplesPerSec = DWORD(format.rate);
    wave.wBitsPerSample = WORD(format.bits);
    wave.nBlockAlign = WORD(format.channels * format.bits / 8);
    wave.nAvgBytesPerSec = wave.nSamplesPerSec * wave.nBlockAlign;
    frameBytes = wave.nBlockAlign;
    const DWORD events = AUDCLNT_STREAMFLAGS_EVENTCALLBACK;
    const DWORD converted =
        events | AUDCLNT_STREAMFLAGS_AUTOCONVERTPCM | AUDCLNT_STREAMFLAGS_SRC_DEFAULT_QUALITY;
    HRESULT hr =
        client->Initialize(AUDCLNT_SHAREMODE_SHARED, converted, kBufferDuration, 0, &wave, nullptr);
    if (FAILED(hr)) {
      // A client refused once must be activated again.
      Release(client);
      if (FAILED(device->Activate(__uuidof(IAudioClient), CLSCTX_ALL, nullptr,
                                  reinterpret_cast<void**>(&client))))
        return false;
      hr = client->Initialize(AUDCLNT_SHAREMODE_SHARED, events, kBufferDuration, 0, &wave, nullptr);
    }
    if (FAILED(hr)) return false;
    ready = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (!ready || FAILED(client->SetEventHandle(ready)) ||
        FAILED(client->GetBufferSize(&bufferFrames)) ||
        FAILED(client->GetService(__uuidof(IAudioRenderClient), reinterpret_cast<void**>(&render))))
      return false;
    // The first buffer before the start, so the device starts with sound.
    return Fill() && SUCCEEDED(client->Start());
  }
};

void Render(AudioFormat format, int index, std::promise<bool>* opened) {
  const bool com = SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED));
  {
    Stream stream;
    IMMDevice* device = Device(index);
    const bool ok = device && stream.Open(device, format);
    Release(device);
    opened->set_value(ok);
    if (ok) {
      SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_HIGHEST);
      const HANDLE waits[2] = {stopEvent, stream.ready};
      for (;;) {
        const DWORD woke = WaitForMultipleObjects(2, waits, FALSE, kStalledMs);
        if (woke == WAIT_OBJECT_0) break;
        // Gone (AUDCLNT_E_DEVICE_INVALIDATED, the audio service stopped) or
        // no longer asking: the show goes on in silence.
        if (woke != WAIT_OBJECT_0 + 1 || !stream.Fill()) {
          audioLost = true;
          break;
        }
      }
    }
  }
  if (com) CoUninitialize();
}

bool AudioAvailable() {
  EnsureCom();
  IMMDevice* device = Device(-1);
  if (!device) return false;
  IAudioClient* client = nullptr;
  WAVEFORMATEX* mix = nullptr;
  const bool ok = SUCCEEDED(device->Activate(__uuidof(IAudioClient), CLSCTX_ALL, nullptr,
                                             reinterpret_cast<void**>(&client))) &&
                  SUCCEEDED(client->GetMixFormat(&mix));
  CoTaskMemFree(mix);
  Release(client);
  Release(device);
  return ok;
}

int AudioCount() {
  EnsureCom();
  IMMDeviceEnumerator* enumerator = Enumerator();
  if (!enumerator) return 0;
  IMMDeviceCollection* devices = nullptr;
  UINT count = 0;
  if (SUCCEEDED(enumerator->EnumAudioEndpoints(eRender, DEVICE_STATE_ACTIVE, &devices)) &&
      FAILED(devices->GetCount(&count)))
    count = 0;
  Release(devices);
  Release(enumerator);
  return int(count);
}

std::string AudioName(int index) {
  if (index < 0) return {};
  EnsureCom();
  IMMDevice* device = Device(index);
  if (!device) return {};
  std::string name;
  IPropertyStore* properties = nullptr;
  if (SUCCEEDED(device->OpenPropertyStore(STGM_READ, &properties))) {
    PROPVARIANT value;
    PropVariantInit(&value);
    if (SUCCEEDED(properties->GetValue(kFriendlyName, &value)) && value.vt == VT_LPWSTR)
      name = Utf8(value.pwszVal);
    PropVariantClear(&value);
    Release(properties);
  }
  Release(device);
  return name;
}

void CloseAudio() {
  if (renderThread.joinable()) {
    SetEvent(stopEvent);
    renderThread.join();
  }
  if (stopEvent) CloseHandle(stopEvent);
  stopEvent = nullptr;
  audioFill = nullptr;
  audioOpen = false;
}

bool OpenAudio(const AudioFormat& format, AudioFill fill, int index) {
  if (!fill || (format.bits != 8 && format.bits != 16) || format.channels < 1 ||
      format.channels > 2 || format.rate <= 0)
    return false;
  CloseAudio();
  stopEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!stopEvent) return false;
  audioFill = fill;
  audioLost = false;
  std::promise<bool> opened;
  std::future<bool> result = opened.get_future();
  renderThread = std::thread(Render, format, index, &opened);
  if (!result.get()) {
    CloseAudio();
    return false;
  }
  audioOpen = true;
  return true;
}

bool AudioLost() {
  return audioOpen && audioLost;
}

void LockAudio() {
  if (audioOpen) fillLock.lock();
}
void UnlockAudio() {
  if (audioOpen) fillLock.unlock();
}

}  // namespace

constexpr AudioOps kWinAudio{
    .available = AudioAvailable,
    .count = AudioCount,
    .name = AudioName,
    .open = OpenAudio,
    .close = CloseAudio,
    .lost = AudioLost,
    .lock = LockAudio,
    .unlock = UnlockAudio,
};

}  // namespace platform::detail
