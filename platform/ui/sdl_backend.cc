// The windowed backend: SDL2 for the window, input and textures, Dear ImGui for text and the
// editable fields. The only file that sees either library.
#include <SDL.h>
#include <imgui.h>
#include <backends/imgui_impl_sdl.h>
#include <backends/imgui_impl_sdlrenderer.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <map>
#include <memory>
#include <vector>

#include "platform/ui/application.h"
#include "platform/ui/gl_video_renderer.h"
#include "platform/ui/screen.h"

namespace platform::ui {

namespace {

ImU32 ToImColor(Color c) { return IM_COL32(c.r, c.g, c.b, c.a); }

// Turns canvas calls into entries of an ImGui draw list, which is rendered after the view tree has
// been walked. Drawing calls belong between begin and end, since begin supplies the list.
// Textures, video requests and text-field buffers outlive the call that made them because the list
// or ImGui refers to them later.
class ImGuiCanvas : public Canvas {
 public:
  explicit ImGuiCanvas(SDL_Renderer* renderer) : renderer_(renderer) {
    // Video goes straight to OpenGL when SDL renders with it (Mesa under Xvfb, or a real GPU).
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(renderer_, &info) == 0 && info.name && std::string(info.name) == "opengl") {
      gl_ = std::make_unique<GlVideoRenderer>(&SDL_GL_GetProcAddress);
    }
  }
  ~ImGuiCanvas() override {
    for (auto& [key, t] : textures_) SDL_DestroyTexture(t.texture);
    SDL_RenderFlush(renderer_);  // the renderer's context is current for the GL objects
    gl_.reset();
  }

  void begin(ImDrawList* list, Size size) {
    list_ = list;
    size_ = size;
    // Marks the new frame: drawImage stamps textures with this number and end() frees those
    // stamped earlier.
    ++frame_;
    // The previous frame has been rendered by now, so its callbacks no longer need these.
    videos_.clear();
  }
  // Textures of images not drawn in this frame are freed.
  void end() {
    for (auto it = textures_.begin(); it != textures_.end();) {
      if (it->second.frame != frame_) {
        // The draw list is not rendered yet, but it refers to none of these: a texture it uses
        // carries this frame's number.
        SDL_DestroyTexture(it->second.texture);
        it = textures_.erase(it);
      } else {
        ++it;
      }
    }
  }

  Size size() const override { return size_; }
  void pushClip(const Rect& r) override {
    // The last argument intersects with the clip in force, so a nested clip cannot widen the outer
    // one.
    list_->PushClipRect(ImVec2(r.minX(), r.minY()), ImVec2(r.maxX(), r.maxY()), true);
  }
  void popClip() override { list_->PopClipRect(); }
  void fillRect(const Rect& r, Color color, double radius) override {
    if (color.isClear() || r.isEmpty()) return;
    // The radius is held to half the shorter side: 51 by 31 with radius 20 is drawn with 15.5.
    list_->AddRectFilled(ImVec2(r.minX(), r.minY()), ImVec2(r.maxX(), r.maxY()), ToImColor(color),
                         static_cast<float>(std::min({radius, r.width() / 2, r.height() / 2})));
  }
  void drawImage(const Rect& r, const Image& image) override {
    // Keyed by the image's address, so a picture drawn frame after frame keeps its texture; a
    // change of size replaces it, a change of version uploads the pixels again.
    auto& t = textures_[&image];
    if (t.texture && (t.width != image.width() || t.height != image.height())) {
      SDL_DestroyTexture(t.texture);
      t.texture = nullptr;
    }
    if (!t.texture) {
      // ABGR8888 names the packed word; on a little-endian machine the bytes lie as R, G, B, A,
      // the order of the image's pixels.
      t.texture = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ABGR8888,
                                    SDL_TEXTUREACCESS_STREAMING, image.width(), image.height());
      if (!t.texture) return;
      SDL_SetTextureBlendMode(t.texture, SDL_BLENDMODE_BLEND);
      t.width = image.width();
      t.height = image.height();
      t.version = 0;
    }
    if (t.version != image.version()) {
      SDL_UpdateTexture(t.texture, nullptr, image.data(), image.stride());
      t.version = image.version();
    }
    t.frame = frame_;
    list_->AddImage(t.texture, ImVec2(r.minX(), r.minY()), ImVec2(r.maxX(), r.maxY()));
  }
  void drawText(const Rect& box, const std::string& text, const Font& font, Color color,
                TextAlignment alignment) override {
    if (text.empty()) return;
    ImFont* f = ImGui::GetFont();
    float size = static_cast<float>(font.size);
    ImVec2 extent = f->CalcTextSizeA(size, FLT_MAX, 0, text.c_str());
    // Text 40 wide in a box from 10 to 110 starts at 10, at 60 - 20 = 40 when centred, or at 110 -
    // 40 = 70 when aligned right.
    float x = box.minX();
    if (alignment == TextAlignment::kCenter) x = box.midX() - extent.x / 2;
    if (alignment == TextAlignment::kRight) x = box.maxX() - extent.x;
    float y = box.midY() - extent.y / 2;
    list_->AddText(f, size, ImVec2(x, y), ToImColor(color), text.c_str());
  }
  bool drawVideo(const Rect& r, std::shared_ptr<media::PixelBuffer> picture, int rotation, bool mirrored,
                 int contentMode) override {
    // false tells the caller to draw the frame as an image instead.
    if (!gl_ || glFailed_ || r.isEmpty() || !picture) return false;
    // The callback gets a pointer to this object, so it lives on the heap, where growth of the
    // vector does not move it, and it holds the picture until the next begin().
    videos_.push_back(std::make_unique<Video>(Video{this, r, std::move(picture), rotation, mirrored, contentMode}));
    // Drawn in its turn among ImGui's commands, cut to the view and the clip in force.
    pushClip(r);
    list_->AddCallback(&ImGuiCanvas::DrawVideo, videos_.back().get());
    // Has ImGui's renderer set up its own state again after the OpenGL drawing.
    list_->AddCallback(ImDrawCallback_ResetRenderState, nullptr);
    popClip();
    return true;
  }
  Size measureText(const std::string& text, const Font& font) const override {
    ImVec2 e = ImGui::GetFont()->CalcTextSizeA(static_cast<float>(font.size), FLT_MAX, 0, text.c_str());
    return {e.x, e.y};
  }
  std::optional<std::string> textInput(const void* id, const Rect& box, const std::string& text,
                                       const std::string& placeholder, const Font& font,
                                       Color color, bool enabled) override {
    auto& field = fields_[id];
    auto& buf = field.text;
    // The fields share one label below, so the pushed id is what keeps them apart for ImGui.
    ImGui::PushID(id);
    // While the user edits the field, ImGui's copy is the truth; otherwise the model's.
    if (!field.active) snprintf(buf.data(), buf.size(), "%s", text.c_str());
    ImGui::SetCursorScreenPos(ImVec2(box.minX(), box.midY() - ImGui::GetFrameHeight() / 2));
    ImGui::SetNextItemWidth(static_cast<float>(box.width()));
    ImGui::PushStyleColor(ImGuiCol_FrameBg, IM_COL32(0, 0, 0, 0));
    ImGui::PushStyleColor(ImGuiCol_Text, ToImColor(color));
    if (!enabled) ImGui::BeginDisabled();
    bool changed = ImGui::InputTextWithHint("##field", placeholder.c_str(), buf.data(), buf.size());
    // Read in the next frame, to decide whether the model's text may overwrite the buffer.
    field.active = ImGui::IsItemActive();
    if (!enabled) ImGui::EndDisabled();
    ImGui::PopStyleColor(2);
    ImGui::PopID();
    // Only an edit returns text; nullopt leaves the caller's value alone.
    if (changed) return std::string(buf.data());
    return std::nullopt;
  }

 private:
  struct Video {
    ImGuiCanvas* canvas;
    Rect rect;
    std::shared_ptr<media::PixelBuffer> picture;
    int rotation;
    bool mirrored;
    int contentMode;
  };
  // While ImGui renders: SDL's queued drawing goes first, then ours on its context.
  static void DrawVideo(const ImDrawList*, const ImDrawCmd* cmd) {
    auto* video = static_cast<Video*>(cmd->UserCallbackData);
    ImGuiCanvas& self = *video->canvas;
    // SDL batches its commands; without the flush, what lies below the video could be drawn after
    // it and cover it.
    SDL_RenderFlush(self.renderer_);
    int width = 0, height = 0;
    if (SDL_GetRendererOutputSize(self.renderer_, &width, &height) != 0) return;
    // ImGui measures y down from the top, OpenGL up from the bottom: in an output 736 high, y 100
    // to 300 becomes a box at 436, 200 high. Edges are rounded outwards, so 10.4 to 20.2 covers 10
    // to 21.
    auto box = [height](double x0, double y0, double x1, double y1) {
      const int left = int(std::floor(x0)), top = int(std::floor(y0));
      const int right = int(std::ceil(x1)), bottom = int(std::ceil(y1));
      return GlVideoRenderer::Box{left, height - bottom, std::max(0, right - left), std::max(0, bottom - top)};
    };
    const Rect& r = video->rect;
    const auto view = box(r.minX(), r.minY(), r.maxX(), r.maxY());
    const auto clip = box(cmd->ClipRect.x, cmd->ClipRect.y, cmd->ClipRect.z, cmd->ClipRect.w);
    // Wholly clipped away: nothing to draw, and not a failure of the renderer.
    if (clip.width == 0 || clip.height == 0) return;
    if (!self.gl_->draw(*video->picture, video->rotation, video->mirrored, video->contentMode, view, clip)) {
      self.glFailed_ = true;  // from the next frame on, images
    }
  }

  struct Texture {
    SDL_Texture* texture = nullptr;
    int width = 0;
    int height = 0;
    uint64_t version = 0;
    uint64_t frame = 0;
  };
  SDL_Renderer* renderer_;
  ImDrawList* list_ = nullptr;
  Size size_;
  uint64_t frame_ = 0;
  std::map<const Image*, Texture> textures_;
  std::unique_ptr<GlVideoRenderer> gl_;
  bool glFailed_ = false;
  std::vector<std::unique_ptr<Video>> videos_;  // this frame's, until it is rendered
  struct Field {
    // One byte goes to the terminator, so text from the model is cut to 255 bytes.
    std::array<char, 256> text{};
    bool active = false;
  };
  std::map<const void*, Field> fields_;
};

// Fonts are probed with this first because ImGui asserts when a font file cannot be opened.
bool FileExists(const char* path) {
  SDL_RWops* probe = SDL_RWFromFile(path, "rb");
  if (!probe) return false;
  SDL_RWclose(probe);
  return true;
}

// Builds SDL's window and renderer, then ImGui, then the canvas in start, and takes them down in
// reverse in stop. Between the two, pollEvents feeds input and size changes to the application,
// and drawFrame lays out and shows one frame; both need a start that returned true.
class SdlBackend : public ApplicationBackend {
 public:
  bool start(const ApplicationOptions& options, std::string* error) override {
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
      *error = SDL_GetError();
      return false;
    }
    window_ = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                               options.width, options.height, SDL_WINDOW_RESIZABLE);
    if (!window_) {
      *error = SDL_GetError();
      // A failure undoes the steps before it, so stop() is not needed after false.
      SDL_Quit();
      return false;
    }
    renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    // Without a hardware renderer the software one still gives a window; video then goes through
    // images.
    if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    if (!renderer_) {
      *error = SDL_GetError();
      SDL_DestroyWindow(window_);
      SDL_Quit();
      return false;
    }
    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    // Latin text in DejaVu Sans, the Chinese captions from WenQuanYi Micro Hei merged into it.
    const char* latin = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    const char* cjk = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";
    bool haveLatin = FileExists(latin), haveCjk = FileExists(cjk);
    if (haveLatin) io.Fonts->AddFontFromFileTTF(latin, 20.0f);
    if (haveCjk) {
      ImFontConfig config;
      // Merging needs a font already loaded; without the Latin one the Chinese font stands alone.
      config.MergeMode = haveLatin;
      io.Fonts->AddFontFromFileTTF(cjk, 20.0f, &config, io.Fonts->GetGlyphRangesChineseFull());
    }
    ImGui::StyleColorsLight();
    ImGui_ImplSDL2_InitForSDLRenderer(window_);
    ImGui_ImplSDLRenderer_Init(renderer_);
    canvas_ = std::make_unique<ImGuiCanvas>(renderer_);
    return true;
  }

  bool pollEvents(Application& application) override {
    SDL_Event event;
    auto window = application.keyWindow();
    while (SDL_PollEvent(&event)) {
      // ImGui sees the event first, as its text fields live on the same mouse and key input.
      ImGui_ImplSDL2_ProcessEvent(&event);
      switch (event.type) {
        case SDL_QUIT:
          return false;
        case SDL_MOUSEBUTTONDOWN:
          if (window && event.button.button == SDL_BUTTON_LEFT)
            window->touchDown({static_cast<double>(event.button.x), static_cast<double>(event.button.y)});
          break;
        case SDL_MOUSEBUTTONUP:
          if (window && event.button.button == SDL_BUTTON_LEFT)
            window->touchUp({static_cast<double>(event.button.x), static_cast<double>(event.button.y)});
          break;
        case SDL_WINDOWEVENT:
          if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
            // Taken up by the next drawFrame, which gives the window this frame.
            Screen::setMainBounds({0, 0, static_cast<double>(event.window.data1),
                                   static_cast<double>(event.window.data2)});
          } else if (event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) {
            application.setActive(true);
          } else if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
            application.setActive(false);
          }
          break;
        default:
          break;
      }
    }
    if (application.idleTimerDisabled()) {
      SDL_DisableScreenSaver();
    } else {
      SDL_EnableScreenSaver();
    }
    return true;
  }

  void drawFrame(Window& window) override {
    // Both backends go before ImGui::NewFrame, which uses the display size, time and input they
    // set.
    ImGui_ImplSDLRenderer_NewFrame();
    ImGui_ImplSDL2_NewFrame();
    ImGui::NewFrame();
    Rect screen = Screen::mainBounds();
    window.setFrame(screen);
    // One bare ImGui window covers the screen from (0, 0) without padding, so positions in the
    // view tree serve unchanged as positions in the draw list.
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(screen.width(), screen.height()));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::Begin("##root", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                     ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBackground |
                     ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoScrollWithMouse);
    canvas_->begin(ImGui::GetWindowDrawList(), screen.size);
    window.layoutAndRender(*canvas_);
    canvas_->end();
    ImGui::End();
    ImGui::PopStyleVar();
    ImGui::Render();
    // Up to here only lists were built. The video callbacks run inside RenderDrawData, so their
    // pictures come after the clear.
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    ImGui_ImplSDLRenderer_RenderDrawData(ImGui::GetDrawData());
    SDL_RenderPresent(renderer_);
  }

  void stop() override {
    // The canvas goes first, while the renderer that made its textures and the OpenGL context
    // still exist; SDL_Quit comes last.
    canvas_.reset();
    ImGui_ImplSDLRenderer_Shutdown();
    ImGui_ImplSDL2_Shutdown();
    ImGui::DestroyContext();
    SDL_DestroyRenderer(renderer_);
    SDL_DestroyWindow(window_);
    SDL_Quit();
  }

 private:
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  std::unique_ptr<ImGuiCanvas> canvas_;
};

}  // namespace

std::unique_ptr<ApplicationBackend> MakeSdlBackend() { return std::make_unique<SdlBackend>(); }

}  // namespace platform::ui
