/*
 * Draws a YUV picture as one textured quad, leaving colour conversion to a fragment shader. draw()
 * checks its input, has setUp() load the GL functions and build both programs on the first call,
 * saves the caller's GL state, uploads the planes, draws and restores. Content mode changes only
 * the quad's positions, while rotation and mirroring change only the texture coordinates.
 * Functions, programs and textures live in Gl, and none of them may be used before setUp() has
 * returned true.
 */
#include "platform/ui/gl_video_renderer.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <atomic>
#include <cmath>

namespace platform::ui {

namespace {

// Atomic because renderers on different threads add to the same count.
std::atomic<uint64_t> g_drawn{0};

constexpr const char* kVertexShader = R"(#version 120
attribute vec2 position;
attribute vec2 texcoord;
varying vec2 v_tex;
void main() {
  v_tex = texcoord;
  gl_Position = vec4(position, 0.0, 1.0);
}
)";

// Full-range BT.601. NV12's chroma texture is luminance-alpha: Cb in .r, Cr in .a.
constexpr const char* kNv12Shader = R"(#version 120
varying vec2 v_tex;
uniform sampler2D s_y;
uniform sampler2D s_uv;
void main() {
  float y = texture2D(s_y, v_tex).r;
  vec2 c = texture2D(s_uv, v_tex).ra - vec2(0.5);
  gl_FragColor = vec4(y + 1.402 * c.y, y - 0.344136 * c.x - 0.714136 * c.y, y + 1.772 * c.x, 1.0);
}
)";

// The same conversion with Cb and Cr in textures of their own. Chroma is stored around 0.5, so u =
// v = 0.5 gives the grey (y, y, y); y = 0.299 with v = 1 gives red 0.299 + 1.402 * 0.5 = 1.
constexpr const char* kI420Shader = R"(#version 120
varying vec2 v_tex;
uniform sampler2D s_y;
uniform sampler2D s_u;
uniform sampler2D s_v;
void main() {
  float y = texture2D(s_y, v_tex).r;
  float u = texture2D(s_u, v_tex).r - 0.5;
  float v = texture2D(s_v, v_tex).r - 0.5;
  gl_FragColor = vec4(y + 1.402 * v, y - 0.344136 * u - 0.714136 * v, y + 1.772 * u, 1.0);
}
)";

}  // namespace

GlQuadExtent GlVideoQuadExtent(int contentMode, double viewWidth, double viewHeight, double frameWidth,
                               double frameHeight) {
  // The default extent of 1 by 1 fills the view; returning here also keeps the divisions below
  // away from zero.
  if (viewWidth <= 0 || viewHeight <= 0 || frameWidth <= 0 || frameHeight <= 0) return {};
  const double d = viewWidth / viewHeight, e = frameWidth / frameHeight;
  switch (contentMode) {
    case 2:  // fill
      // The side that would fall short is held at 1 and the other grows. A square view (d = 1) and
      // a 16:9 frame (e = 1.78) give {1.78, 1}, so the left and right are cropped.
      return e < d ? GlQuadExtent{1, d / e} : GlQuadExtent{e / d, 1};
    case 1:  // fit
      // Here the longer side is held at 1 and the other shrinks: the same view and frame give {1,
      // 0.56}, with bars above and below.
      return e < d ? GlQuadExtent{e / d, 1} : GlQuadExtent{1, d / e};
    default:
      return {};
  }
}

// The GL entry points, fetched by name at run time, together with the objects made through them.
// The pointers stay null until resolve() fills them.
struct GlVideoRenderer::Gl {
  using Viewport = void(APIENTRYP)(GLint, GLint, GLsizei, GLsizei);
  using Scissor = void(APIENTRYP)(GLint, GLint, GLsizei, GLsizei);
  using PushAttrib = void(APIENTRYP)(GLbitfield);
  using PopAttrib = void(APIENTRYP)();
  using PushClientAttrib = void(APIENTRYP)(GLbitfield);
  using PopClientAttrib = void(APIENTRYP)();
  using GetIntegerv = void(APIENTRYP)(GLenum, GLint*);
  using Enable = void(APIENTRYP)(GLenum);
  using GenTextures = void(APIENTRYP)(GLsizei, GLuint*);
  using DeleteTextures = void(APIENTRYP)(GLsizei, const GLuint*);
  using BindTexture = void(APIENTRYP)(GLenum, GLuint);
  using TexParameteri = void(APIENTRYP)(GLenum, GLenum, GLint);
  using TexImage2D = void(APIENTRYP)(GLenum, GLint, GLint, GLsizei, GLsizei, GLint, GLenum, GLenum, const void*);
  using PixelStorei = void(APIENTRYP)(GLenum, GLint);
  using DrawArrays = void(APIENTRYP)(GLenum, GLint, GLsizei);
  using GetError = GLenum(APIENTRYP)();

  Viewport viewport = nullptr;
  Scissor scissor = nullptr;
  PushAttrib pushAttrib = nullptr;
  PopAttrib popAttrib = nullptr;
  PushClientAttrib pushClientAttrib = nullptr;
  PopClientAttrib popClientAttrib = nullptr;
  GetIntegerv getIntegerv = nullptr;
  Enable enable = nullptr;
  Enable disable = nullptr;
  GenTextures genTextures = nullptr;
  DeleteTextures deleteTextures = nullptr;
  BindTexture bindTexture = nullptr;
  TexParameteri texParameteri = nullptr;
  TexImage2D texImage2D = nullptr;
  PixelStorei pixelStorei = nullptr;
  DrawArrays drawArrays = nullptr;
  GetError getError = nullptr;
  PFNGLACTIVETEXTUREPROC activeTexture = nullptr;
  PFNGLCREATESHADERPROC createShader = nullptr;
  PFNGLSHADERSOURCEPROC shaderSource = nullptr;
  PFNGLCOMPILESHADERPROC compileShader = nullptr;
  PFNGLGETSHADERIVPROC getShaderiv = nullptr;
  PFNGLDELETESHADERPROC deleteShader = nullptr;
  PFNGLCREATEPROGRAMPROC createProgram = nullptr;
  PFNGLATTACHSHADERPROC attachShader = nullptr;
  PFNGLBINDATTRIBLOCATIONPROC bindAttribLocation = nullptr;
  PFNGLLINKPROGRAMPROC linkProgram = nullptr;
  PFNGLGETPROGRAMIVPROC getProgramiv = nullptr;
  PFNGLDELETEPROGRAMPROC deleteProgram = nullptr;
  PFNGLUSEPROGRAMPROC useProgram = nullptr;
  PFNGLGETUNIFORMLOCATIONPROC getUniformLocation = nullptr;
  PFNGLUNIFORM1IPROC uniform1i = nullptr;
  PFNGLVERTEXATTRIBPOINTERPROC vertexAttribPointer = nullptr;
  PFNGLENABLEVERTEXATTRIBARRAYPROC enableVertexAttribArray = nullptr;
  PFNGLDISABLEVERTEXATTRIBARRAYPROC disableVertexAttribArray = nullptr;
  PFNGLBINDBUFFERPROC bindBuffer = nullptr;

  ProcAddress load = nullptr;
  // Set on the first attempt whatever its outcome, so a failed set-up is not repeated for each
  // frame.
  bool tried = false;
  bool usable = false;
  GLuint nv12 = 0, i420 = 0;
  // Indexed by texture unit: 0 holds luma, 1 the interleaved chroma or Cb, 2 Cr. NV12 leaves the
  // last one unused.
  GLuint textures[3] = {0, 0, 0};

  template <typename F>
  bool get(F& f, const char* name) {
    f = reinterpret_cast<F>(load(name));
    return f != nullptr;
  }
  // The chain stops at the first name that is not found and leaves the later pointers null, so a
  // false result means the table must not be used.
  bool resolve() {
    return get(viewport, "glViewport") && get(scissor, "glScissor") && get(pushAttrib, "glPushAttrib") && get(popAttrib, "glPopAttrib") &&
           get(pushClientAttrib, "glPushClientAttrib") && get(popClientAttrib, "glPopClientAttrib") &&
           get(getIntegerv, "glGetIntegerv") && get(enable, "glEnable") && get(disable, "glDisable") &&
           get(genTextures, "glGenTextures") && get(deleteTextures, "glDeleteTextures") &&
           get(bindTexture, "glBindTexture") && get(texParameteri, "glTexParameteri") &&
           get(texImage2D, "glTexImage2D") && get(pixelStorei, "glPixelStorei") && get(drawArrays, "glDrawArrays") &&
           get(getError, "glGetError") && get(activeTexture, "glActiveTexture") &&
           get(createShader, "glCreateShader") && get(shaderSource, "glShaderSource") &&
           get(compileShader, "glCompileShader") && get(getShaderiv, "glGetShaderiv") &&
           get(deleteShader, "glDeleteShader") && get(createProgram, "glCreateProgram") &&
           get(attachShader, "glAttachShader") && get(bindAttribLocation, "glBindAttribLocation") &&
           get(linkProgram, "glLinkProgram") && get(getProgramiv, "glGetProgramiv") &&
           get(deleteProgram, "glDeleteProgram") && get(useProgram, "glUseProgram") &&
           get(getUniformLocation, "glGetUniformLocation") && get(uniform1i, "glUniform1i") &&
           get(vertexAttribPointer, "glVertexAttribPointer") &&
           get(enableVertexAttribArray, "glEnableVertexAttribArray") &&
           get(disableVertexAttribArray, "glDisableVertexAttribArray") && get(bindBuffer, "glBindBuffer");
  }
  // Returns 0 on failure; GL never gives that name to a real shader, so callers can test for it.
  GLuint compile(GLenum type, const char* source) {
    GLuint shader = createShader(type);
    shaderSource(shader, 1, &source, nullptr);
    compileShader(shader);
    GLint ok = 0;
    getShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
      deleteShader(shader);
      return 0;
    }
    return shader;
  }
  // A program of the shared vertex shader and a fragment shader; its samplers on units 0, 1, 2.
  GLuint program(const char* fragment, const char* const* samplers, int count) {
    GLuint vs = compile(GL_VERTEX_SHADER, kVertexShader), fs = compile(GL_FRAGMENT_SHADER, fragment);
    GLuint p = 0;
    if (vs && fs) {
      p = createProgram();
      attachShader(p, vs);
      attachShader(p, fs);
      // Attribute locations take effect at link time, so they are bound before it. Fixing them at
      // 0 and 1 lets draw() feed both programs the same way.
      bindAttribLocation(p, 0, "position");
      bindAttribLocation(p, 1, "texcoord");
      linkProgram(p);
      GLint ok = 0;
      getProgramiv(p, GL_LINK_STATUS, &ok);
      if (!ok) {
        deleteProgram(p);
        p = 0;
      }
    }
    // A shader attached to a program is only marked for deletion here and lives as long as the
    // program needs it.
    if (vs) deleteShader(vs);
    if (fs) deleteShader(fs);
    if (!p) return 0;
    // uniform1i writes to the program in use, so p is made current for a moment and the caller's
    // program put back. Sampler values stay with the program, so setting them once is enough.
    GLint previous = 0;
    getIntegerv(GL_CURRENT_PROGRAM, &previous);
    useProgram(p);
    for (int i = 0; i < count; ++i) uniform1i(getUniformLocation(p, samplers[i]), i);
    useProgram(GLuint(previous));
    return p;
  }
  // rowPixels is the distance between rows in pixels, not bytes. The texture storage is specified
  // again on every call, so the picture size may change from frame to frame.
  void upload(int unit, GLenum format, int width, int height, int rowPixels, const uint8_t* data) {
    activeTexture(GLenum(GL_TEXTURE0 + unit));
    enable(GL_TEXTURE_2D);
    bindTexture(GL_TEXTURE_2D, textures[unit]);
    // The default minifying filter needs mipmaps; with only level 0 uploaded, the texture would be
    // incomplete and not sample properly.
    texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // With the default repeat mode, linear filtering at the border would mix in pixels from the
    // opposite edge.
    texParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    texParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    pixelStorei(GL_UNPACK_ROW_LENGTH, rowPixels);
    // GL has read the data when this returns, so the picture need not outlive the call.
    texImage2D(GL_TEXTURE_2D, 0, GLint(format), width, height, 0, format, GL_UNSIGNED_BYTE, data);
  }
};

GlVideoRenderer::GlVideoRenderer(ProcAddress load) : gl_(std::make_unique<Gl>()) { gl_->load = load; }

GlVideoRenderer::~GlVideoRenderer() {
  Gl& g = *gl_;
  // Without a successful setUp() the delete functions may be null pointers.
  if (!g.usable) return;
  if (g.nv12) g.deleteProgram(g.nv12);
  if (g.i420) g.deleteProgram(g.i420);
  g.deleteTextures(3, g.textures);
}

uint64_t GlVideoRenderer::drawCount() { return g_drawn.load(); }

bool GlVideoRenderer::setUp() {
  Gl& g = *gl_;
  if (g.tried) return g.usable;
  g.tried = true;
  if (!g.load || !g.resolve()) return false;
  static const char* const kNv12Samplers[] = {"s_y", "s_uv"};
  static const char* const kI420Samplers[] = {"s_y", "s_u", "s_v"};
  g.nv12 = g.program(kNv12Shader, kNv12Samplers, 2);
  g.i420 = g.program(kI420Shader, kI420Samplers, 3);
  if (!g.nv12 || !g.i420) return false;
  g.genTextures(3, g.textures);
  g.usable = true;
  return true;
}

bool GlVideoRenderer::draw(const media::PixelBuffer& picture, int rotation, bool mirrored, int contentMode, Box view,
                           Box clip) {
  using media::PixelFormat;
  const bool nv12 = picture.format() == PixelFormat::kNV12;
  // setUp() comes last, so a picture or box that is refused here touches no GL at all.
  if ((!nv12 && picture.format() != PixelFormat::kI420) || view.width <= 0 || view.height <= 0 || clip.width <= 0 ||
      clip.height <= 0 || !setUp()) {
    return false;
  }
  // Clockwise quarter turns brought into 0..3, negative angles included: -90 gives -1, then 3; 450
  // gives 5, then 1. Angles between quarter turns are truncated towards zero, so 100 counts as 90.
  const int turns = (((rotation / 90) % 4) + 4) % 4;
  const bool sideways = turns % 2 == 1;
  // A quarter turn swaps the sides seen by the content mode: a 1280x720 picture is laid out as
  // 720x1280.
  const GlQuadExtent extent =
      GlVideoQuadExtent(contentMode, view.width, view.height, sideways ? picture.height() : picture.width(),
                        sideways ? picture.width() : picture.height());
  Gl& g = *gl_;
  GLint program = 0, arrayBuffer = 0;
  // The attribute stacks pushed below do not cover the current program, so it is read here and set
  // again by hand at the end, as is the array buffer.
  g.getIntegerv(GL_CURRENT_PROGRAM, &program);
  g.getIntegerv(GL_ARRAY_BUFFER_BINDING, &arrayBuffer);
  g.pushAttrib(GL_ALL_ATTRIB_BITS);
  g.pushClientAttrib(GL_CLIENT_ALL_ATTRIB_BITS);
  // The picture is opaque and flat; blending or a depth test left on by the caller could tint or
  // hide it.
  g.disable(GL_BLEND);
  g.disable(GL_DEPTH_TEST);
  g.viewport(view.x, view.y, view.width, view.height);
  g.enable(GL_SCISSOR_TEST);
  // A quad reaching past 1 is already cut at the viewport; the scissor cuts further, to the part
  // of the view inside clip.
  g.scissor(clip.x, clip.y, clip.width, clip.height);
  // Rows are exactly one stride apart. The default alignment of 4 would round a stride of 321
  // bytes up to 324 and skew the picture.
  g.pixelStorei(GL_UNPACK_ALIGNMENT, 1);
  const int w = picture.width(), h = picture.height();
  g.upload(0, GL_LUMINANCE, w, h, picture.planeStride(0), picture.planeData(0));
  if (nv12) {
    // Each chroma pixel is two bytes, hence the halved stride: 640 bytes are 320 pixels.
    g.upload(1, GL_LUMINANCE_ALPHA, picture.planeWidth(1), picture.planeHeight(1), picture.planeStride(1) / 2,
             picture.planeData(1));
  } else {
    g.upload(1, GL_LUMINANCE, picture.planeWidth(1), picture.planeHeight(1), picture.planeStride(1),
             picture.planeData(1));
    g.upload(2, GL_LUMINANCE, picture.planeWidth(2), picture.planeHeight(2), picture.planeStride(2),
             picture.planeData(2));
  }
  g.useProgram(nv12 ? g.nv12 : g.i420);
  // Shown corners top-left, top-right, bottom-right, bottom-left; a clockwise turn shows the
  // picture's bottom-left corner at the top-left, and so on round.
  const float x = float(extent.x), y = float(extent.y);
  const GLfloat positions[8] = {-x, y, x, y, x, -y, -x, -y};
  // Same corner order as positions. Row 0 of the upload is the picture's top, so v = 0 is the top
  // and no vertical flip is needed.
  static const GLfloat kCorners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  static const int kMirror[4] = {1, 0, 3, 2};
  GLfloat texcoords[8];
  for (int i = 0; i < 4; ++i) {
    // Mirroring swaps left and right corners of the view, so it flips the picture as seen after
    // the turn.
    const int shown = mirrored ? kMirror[i] : i;
    // With one turn and no mirroring, i = 0 gives (0 - 1 + 4) % 4 = 3: the bottom-left corner
    // appears at the top-left. Adding 4 keeps the index from going negative.
    const int corner = (shown - turns + 4) % 4;
    texcoords[i * 2] = kCorners[corner][0];
    texcoords[i * 2 + 1] = kCorners[corner][1];
  }
  // While a buffer is bound, the pointers below would be taken as offsets into it instead of
  // addresses of these arrays.
  g.bindBuffer(GL_ARRAY_BUFFER, 0);
  g.enableVertexAttribArray(0);
  g.enableVertexAttribArray(1);
  g.vertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, positions);
  g.vertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 0, texcoords);
  g.drawArrays(GL_TRIANGLE_FAN, 0, 4);
  g.disableVertexAttribArray(0);
  g.disableVertexAttribArray(1);
  const bool ok = g.getError() == GL_NO_ERROR;
  g.popClientAttrib();
  g.popAttrib();
  g.useProgram(GLuint(program));
  g.bindBuffer(GL_ARRAY_BUFFER, GLuint(arrayBuffer));
  if (ok) ++g_drawn;
  return ok;
}

}  // namespace platform::ui
