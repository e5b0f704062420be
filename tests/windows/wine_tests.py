#!/usr/bin/env python3
"""The Windows build under wine, on the display of $DISPLAY (scripts/test gives it a private Xvfb):

  logic   the cross-compiled logic tests
  smoke   the zip unpacked, and its .exe's version line (the Linux program's, through wine's WGL) and its first frames; the
          gallery tool's frame of type 1 (drawn by the same code, statically linked the same way, at the
          gallery's frozen moment) against the Linux gallery tool's, within the web layer's tolerance
  e2e     the .exe driven by xdotool: R, S and M seen through a probe shader pair, a Shift+wheel notch whose
          echo line is byte for byte the Linux program's, and Escape with exit status 0
  folders the unpacked .exe started from a console in another folder (of spaces and non-ASCII letters) draws
          the scene from its own folder; a copy of the .exe alone in an empty folder names on standard error
          the file and the folder it looked in; the shipped pair saved with a byte-order mark builds and draws
  exe     the icon, the version information and the manifest read back from the .exe with wrestool
          (icoutils), and no debugging sections left (stripped)
  zip     a second build's zip (scripts/windows --tests makes it in build-windows/reproduce/) is the same byte
          for byte; the zip holds README.txt, LICENSE.txt and THIRD-PARTY-NOTICES.txt, and the notices cover
          every file the .exe's link map names (tests/check_third_party_notices.py)
  no-gl   without OpenGL 3.3: exit status -1 and the reason on standard error, with no message box when
          started from a console

Every wait is for what it needs (a line printed, a picture shown, the process gone), bounded by a deadline.
"""
import argparse
import os
import queue
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import zipfile

DEADLINE_SECONDS = 120
# As the web layer's frame comparison (tests/web/harness.mjs): channels within 16, at most 1000 pixels off.
CHANNEL_TOLERANCE = 16
DIFFERING_PIXEL_LIMIT = 1000
CLEAR_COLOUR = (51, 77, 77)
# The logic tests that start Linux tools (ImageMagick, glslangValidator) with std::system, which wine's
# cmd cannot run.
LINUX_TOOL_TESTS = ("Formats/ImageFormat.*:Large/ImageTheDriverTakes.*:GlslEsRewriteOfTheShaderPair.*:"
                    "LoopBudgetInTheRewrite.CompilesAndKeepsTheLines:"
                    "ShippedFragmentGuards.GuardTheShippedTextLineForLineAndCompileAsEs300")

# The probe pair: the marker (objectType 0) is left out, every object is drawn at one depth so that object
# 0, at the centre, is the one seen there, and the colour is the rendering type (red), the material's
# diffuse green (green) and the object-space normal's z (blue: 255 on squares, less on a cube's sides).
PROBE_VERTEX = """#version 330 core
layout (location = 0) in vec3 aPosition;
layout (location = 3) in vec3 aNormal;
uniform mat4 model;
uniform mat4 view;
uniform mat4 projection;
out vec3 normal;
void main()
{
    normal = aNormal;
    gl_Position = projection * view * model * vec4(aPosition, 1.0);
}
"""
PROBE_FRAGMENT = """#version 330 core
struct Material {
    vec3 ambient;
    vec3 diffuse;
    vec3 specular;
    vec3 shinyNess;
};
in vec3 normal;
out vec4 fragColour;
uniform Material material;
uniform int renderingType;
uniform int objectType;
void main()
{
    if (objectType == 0) {
        discard;
    }
    gl_FragDepth = 0.75;
    fragColour = vec4(float(renderingType) * 20.0 / 255.0, material.diffuse.g, normal.z * 0.5 + 0.5, 1.0);
}
"""


class Failure(Exception):
    pass


class Picture:
    def __init__(self, width, height, pixels):
        self.width, self.height, self.pixels = width, height, pixels

    def at(self, x, y):
        i = 3 * (y * self.width + x)
        return tuple(self.pixels[i:i + 3])

    def centre(self):
        return self.at(self.width // 2, self.height // 2)

    def colours(self):
        return {tuple(self.pixels[i:i + 3]) for i in range(0, len(self.pixels), 3)}


def read_ppm(data):
    # ImageMagick's binary PPM: "P6", width, height, maximum 255, one whitespace byte, the pixels.
    fields, at = [], 0
    while len(fields) < 4:
        while data[at:at + 1].isspace():
            at += 1
        start = at
        while not data[at:at + 1].isspace():
            at += 1
        fields.append(data[start:at])
    if fields[0] != b"P6" or fields[3] != b"255":
        raise Failure("not an 8-bit binary PPM")
    width, height = int(fields[1]), int(fields[2])
    return Picture(width, height, data[at + 1:at + 1 + 3 * width * height])


def picture_of_file(path):
    return read_ppm(subprocess.run(["convert", path, "-depth", "8", "ppm:-"], check=True, capture_output=True).stdout)


def differing_pixels(a, b):
    if (a.width, a.height) != (b.width, b.height):
        return a.width * a.height
    count = 0
    for i in range(0, len(a.pixels), 3):
        if any(abs(a.pixels[i + c] - b.pixels[i + c]) > CHANNEL_TOLERANCE for c in range(3)):
            count += 1
    return count


def near(a, b, tolerance=1):
    return all(abs(x - y) <= tolerance for x, y in zip(a, b))


def wine_environment(prefix):
    environment = dict(os.environ)
    # A prefix of the build's own; no Mono or Gecko installers, no debug channels on the console.
    environment.update(WINEPREFIX=prefix, WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree,mshtml=")
    return environment


class Session:
    """One run of the program (the .exe under wine, or the Linux executable), its console and its window."""

    def __init__(self, command, directory, environment):
        # Wine reports a crash on standard error, even one in the process's last steps after its exit status.
        self.errors = tempfile.TemporaryFile()
        self.process = subprocess.Popen(command, cwd=directory, env=environment, stdin=subprocess.DEVNULL,
                                        stdout=subprocess.PIPE, stderr=self.errors)
        self.lines = queue.Queue()
        threading.Thread(target=self._read, daemon=True).start()
        self.window = None

    def _read(self):
        for line in self.process.stdout:
            self.lines.put(line)
        self.lines.put(None)

    def next_line(self):
        try:
            line = self.lines.get(timeout=DEADLINE_SECONDS)
        except queue.Empty:
            raise Failure("no line within %d s" % DEADLINE_SECONDS)
        if line is None:
            raise Failure("the program ended (status %s) before the line" % self.process.wait())
        return line

    def rest(self):
        """What the program printed after the lines taken so far, once it has ended."""
        lines = []
        while True:
            line = self.lines.get(timeout=DEADLINE_SECONDS)
            if line is None:
                return lines
            lines.append(line)

    def find_window(self):
        found = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--name",
                                "^Brightvale_Lighting_Maps$"], capture_output=True, text=True,
                               timeout=DEADLINE_SECONDS)
        if not found.stdout.split():
            raise Failure("no window")
        self.window = found.stdout.split()[0]

    def screenshot(self):
        shot = subprocess.run(["import", "-window", self.window, "-depth", "8", "ppm:-"], capture_output=True)
        if shot.returncode != 0:
            return None
        return read_ppm(shot.stdout)

    def wait_for_picture(self, wanted, what):
        deadline = time.monotonic() + DEADLINE_SECONDS
        last = None
        while time.monotonic() < deadline:
            picture = self.screenshot()
            if picture is not None:
                last = picture
                if wanted(picture):
                    return picture
        raise Failure("never showed %s (the centre showed %s)" % (what, last.centre() if last else None))

    def keys(self, *arguments):
        subprocess.run(["xdotool"] + list(arguments), check=True)

    def quit(self):
        self.keys("key", "Escape")
        try:
            return self.process.wait(timeout=DEADLINE_SECONDS)
        except subprocess.TimeoutExpired:
            self.process.kill()
            raise Failure("Escape did not end the program")

    def errors_text(self):
        self.errors.seek(0)
        return self.errors.read().decode(errors="replace")

    def check_no_crash(self):
        self.errors.seek(0)
        crash = [line for line in self.errors.read().decode(errors="replace").splitlines() if "Unhandled" in line]
        if crash:
            raise Failure("crashed: " + crash[0])

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        self.errors.close()


def shows_frames(picture):
    corners = [picture.at(0, 0), picture.at(picture.width - 1, 0), picture.at(0, picture.height - 1),
               picture.at(picture.width - 1, picture.height - 1)]
    return all(near(c, CLEAR_COLOUR, 2) for c in corners) and len(picture.colours()) > 16


def linux_version_and_echo(linux_program):
    """The Linux program's version line and its echo of one Shift+wheel notch, on the same display."""
    session = Session([linux_program], os.path.dirname(linux_program), dict(os.environ))
    try:
        version = session.next_line()
        session.find_window()
        session.wait_for_picture(shows_frames, "its first frames")
        session.keys("keydown", "shift", "click", "4", "keyup", "shift")
        echo = session.next_line()
        status = session.quit()
        if status != 0:
            raise Failure("the Linux program ended with status %d" % status)
        return version, echo
    finally:
        session.close()


def run_logic(arguments, environment):
    result = subprocess.run(["wine", arguments.logic_tests, "--gtest_filter=-" + LINUX_TOOL_TESTS],
                            env=environment, capture_output=True, text=True, timeout=600)
    summary = [line for line in result.stdout.splitlines() if line.startswith(("[  PASSED", "[  FAILED"))]
    if result.returncode != 0 or "Unhandled" in result.stderr:
        raise Failure("logic tests under wine:\n" + result.stdout[-4000:] + result.stderr[-2000:])
    return "; ".join(summary)


def run_smoke(arguments, environment, linux_version, scratch):
    # The .exe as a learner gets it: the zip's folder alone, with no build tree or DLL beside it.
    with zipfile.ZipFile(arguments.zip) as package:
        package.extractall(os.path.join(scratch, "unpacked"))
    unpacked = os.path.join(scratch, "unpacked", "Brightvale_Lighting_Maps")
    session = Session(["wine", os.path.join(unpacked, "Brightvale_Lighting_Maps.exe")], unpacked, environment)
    try:
        version = session.next_line()
        if version != linux_version:
            raise Failure("version line %r, the Linux program's %r" % (version, linux_version))
        session.find_window()
        session.wait_for_picture(shows_frames, "its first frames")
        status = session.quit()
        if status != 0:
            raise Failure("Escape: exit status %d" % status)
        # Every file of the folder read: no failure line.
        printed = session.rest()
        if printed:
            raise Failure("printed after the version line: %r" % printed)
        session.check_no_crash()
    finally:
        session.close()

    windows_frames = os.path.join(scratch, "windows-frames")
    linux_frames = os.path.join(scratch, "linux-frames")
    gallery = subprocess.run(["wine", arguments.gallery_exe, windows_frames, unpacked], env=environment, check=True,
                             stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True, timeout=600)
    if "Unhandled" in gallery.stderr:
        raise Failure("the gallery tool crashed: " + gallery.stderr.strip().splitlines()[0])
    subprocess.run([arguments.linux_gallery, linux_frames], check=True, stdout=subprocess.DEVNULL, timeout=600)
    frame = "type_01_vertex_colour.png"
    differing = differing_pixels(picture_of_file(os.path.join(windows_frames, frame)),
                                 picture_of_file(os.path.join(linux_frames, frame)))
    if differing > DIFFERING_PIXEL_LIMIT:
        raise Failure("%s: %d pixels differ from the Linux frame" % (frame, differing))
    return "version line %s; %s within tolerance (%d pixels differ)" % (version.strip().decode(), frame,
                                                                       differing)


def run_e2e(arguments, environment, linux_echo, scratch):
    directory = os.path.join(scratch, "probe")
    os.makedirs(directory)
    with open(os.path.join(directory, "Brightvale_Lighting_Maps_shader.vs"), "w") as f:
        f.write(PROBE_VERTEX)
    with open(os.path.join(directory, "Brightvale_Lighting_Maps_shader.fs"), "w") as f:
        f.write(PROBE_FRAGMENT)
    shutil.copytree(os.path.join(os.path.dirname(arguments.exe), "resources"), os.path.join(directory, "resources"))

    session = Session(["wine", arguments.exe], directory, environment)
    try:
        session.next_line()
        session.find_window()

        def objects(picture):
            return [c for c in picture.colours() if not near(c, CLEAR_COLOUR, 2)]

        def squares_of_type(kind):
            return lambda p: p.centre()[0] == 20 * kind and all(near(c[2:], (255,), 1) for c in objects(p))

        start = session.wait_for_picture(squares_of_type(1), "squares of type 1")
        fixed_green = start.centre()[1]
        session.keys("key", "r")
        session.wait_for_picture(squares_of_type(2), "squares of type 2 after R")
        session.keys("key", "s")
        # A cube's sides have normals of z 0 or -1: blue 128 or 0.
        session.wait_for_picture(lambda p: p.centre()[0] == 40 and any(c[2] < 200 for c in objects(p)),
                                 "cubes after S")
        session.keys("key", "m")
        presets = session.wait_for_picture(lambda p: p.centre()[0] == 40 and abs(p.centre()[1] - fixed_green) > 2,
                                           "object 0's preset material after M")
        session.keys("keydown", "shift", "click", "4", "keyup", "shift")
        echo = session.next_line()
        if echo != linux_echo:
            raise Failure("Shift+wheel echo %r, the Linux program's %r" % (echo, linux_echo))
        status = session.quit()
        if status != 0:
            raise Failure("Escape: exit status %d" % status)
        session.rest()
        session.check_no_crash()
    finally:
        session.close()
    return "R, S, M seen (object 0's diffuse green %d, then %d); echo %r; exit status 0" % (
        fixed_green, presets.centre()[1], echo.decode())


PROGRAM_NAME = "Brightvale_Lighting_Maps.exe"
SHADER_NAMES = ("Brightvale_Lighting_Maps_shader.vs", "Brightvale_Lighting_Maps_shader.fs")
READ_FAILURE = b"ERROR::SHADER::FILE_NOT_SUCCESSFULLY_READ: "
BYTE_ORDER_MARK = b"\xef\xbb\xbf"


def unpack(arguments, scratch, name):
    with zipfile.ZipFile(arguments.zip) as package:
        package.extractall(os.path.join(scratch, name))
    return os.path.join(scratch, name, "Brightvale_Lighting_Maps")


def run_to_frames(command, directory, environment):
    """Starts the program, waits for its frames, ends it with Escape: (its lines, its standard error)."""
    session = Session(command, directory, environment)
    try:
        lines = [session.next_line()]
        session.find_window()
        picture = session.wait_for_picture(lambda p: near(p.at(0, 0), CLEAR_COLOUR, 2), "its first frame")
        status = session.quit()
        if status != 0:
            raise Failure("Escape: exit status %d" % status)
        lines += session.rest()
        session.check_no_crash()
        return lines, session.errors_text(), picture
    finally:
        session.close()


def run_folders(arguments, environment, linux_version, scratch):
    unpacked = unpack(arguments, scratch, "folders")
    exe = os.path.join(unpacked, PROGRAM_NAME)
    results = []

    # From a console in another folder: the folder has no shader pair, the .exe's folder has.
    elsewhere = os.path.join(scratch, "Zo\u00eb D\u00e9mo", "\u5b66\u751f \u0417\u0430\u0433\u0440\u0443\u0437\u043a\u0438")
    os.makedirs(elsewhere)
    lines, errors, picture = run_to_frames(["wine", exe], elsewhere, environment)
    if lines != [linux_version] or "cannot read" in errors:
        raise Failure("started from another folder: printed %r, on standard error %r" % (lines, errors))
    if not shows_frames(picture):
        raise Failure("started from another folder: the window shows no scene")
    results.append("from another folder, the scene and the version line alone")

    # A copy of the .exe alone: it says what it looked for, where.
    alone = os.path.join(scratch, "alone in here")
    os.makedirs(alone)
    shutil.copy(exe, alone)
    lines, errors, picture = run_to_frames(["wine", os.path.join(alone, PROGRAM_NAME)], alone, environment)
    if len(lines) < 2 or not lines[1].startswith(READ_FAILURE):
        raise Failure("alone: the lines %r lack the read failure" % lines[:3])
    named = [line for line in errors.splitlines() if "cannot read the shader file" in line]
    wanted = ('"%s"' % SHADER_NAMES[0], "alone in here",
              "start the program from the folder that holds its shader pair and resources/")
    if len(named) != 1 or not all(w in named[0] for w in wanted):
        raise Failure("alone: standard error %r does not name the file and the folder" % errors)
    results.append("alone, %r" % named[0])

    # The shipped pair as a Windows editor saves it, with a byte-order mark.
    marked = os.path.join(scratch, "marked")
    shutil.copytree(unpacked, marked)
    for name in SHADER_NAMES:
        with open(os.path.join(marked, name), "rb") as f:
            text = f.read()
        with open(os.path.join(marked, name), "wb") as f:
            f.write(BYTE_ORDER_MARK + text)
    lines, errors, picture = run_to_frames(["wine", os.path.join(marked, PROGRAM_NAME)], marked, environment)
    if lines != [linux_version] or not shows_frames(picture):
        raise Failure("the pair with a byte-order mark: printed %r" % lines)
    results.append("the pair with a byte-order mark builds and draws")
    return "; ".join(results)


def wrestool(exe, *options):
    return subprocess.run(["wrestool"] + list(options) + [exe], check=True, capture_output=True,
                          timeout=60).stdout


def utf16(text):
    return text.encode("utf-16-le")


def run_exe(arguments, scratch):
    exe = arguments.exe
    listing = wrestool(exe, "-l").decode()
    for kind, what in (("--type=14", "group icon"), ("--type=16", "version information"),
                       ("--type=24", "manifest")):
        if kind not in listing:
            raise Failure("no %s among the resources:\n%s" % (what, listing))
    icon = os.path.join(scratch, "program.ico")
    with open(icon, "wb") as f:
        f.write(wrestool(exe, "-x", "--type=14"))
    sizes = subprocess.run(["icotool", "-l", icon], check=True, capture_output=True, text=True).stdout
    for size in (16, 32, 48, 256):
        if "--width=%d --height=%d" % (size, size) not in sizes:
            raise Failure("the icon has no %d x %d image:\n%s" % (size, size, sizes))
    version = wrestool(exe, "-x", "--raw", "--type=16")
    for field, value in (("ProductName", "Brightvale Lighting Maps"), ("FileVersion", "1.0.0"),
                         ("OriginalFilename", PROGRAM_NAME)):
        if utf16(field) not in version or utf16(value) not in version:
            raise Failure("the version information lacks %s %r" % (field, value))
    if utf16("FileDescription") not in version:
        raise Failure("the version information has no description")
    manifest = wrestool(exe, "-x", "--raw", "--type=24").decode()
    for wanted in ("PerMonitorV2", "<activeCodePage", "UTF-8</activeCodePage>", 'level="asInvoker"'):
        if wanted not in manifest:
            raise Failure("the manifest lacks %r" % wanted)
    headers = subprocess.run(["x86_64-w64-mingw32-objdump", "-h", exe], check=True, capture_output=True,
                             text=True).stdout
    if ".debug" in headers:
        raise Failure("the .exe is not stripped: it has debugging sections")
    return "icon of %d images, version information, manifest; stripped (%d bytes)" % (
        sizes.count("--width="), os.path.getsize(exe))


def run_zip(arguments, scratch):
    with open(arguments.zip, "rb") as f:
        first = f.read()
    if not os.path.exists(arguments.second_zip):
        raise Failure("no second build's zip at %s: build it with scripts/windows --tests" % arguments.second_zip)
    with open(arguments.second_zip, "rb") as f:
        second = f.read()
    if first != second:
        at = next((i for i, (a, b) in enumerate(zip(first, second)) if a != b), min(len(first), len(second)))
        raise Failure("the zips of two builds differ from byte %d on (%d and %d bytes)" % (at, len(first),
                                                                                          len(second)))
    with zipfile.ZipFile(arguments.zip) as package:
        names = package.namelist()
        with open(arguments.notices, "rb") as f:
            notices = f.read()
        for name, expected in (("THIRD-PARTY-NOTICES.txt", notices), ("LICENSE.txt", None), ("README.txt", None)):
            path = "Brightvale_Lighting_Maps/" + name
            if path not in names:
                raise Failure("the zip has no %s" % path)
            if expected is not None and package.read(path) != expected.replace(b"\n", b"\r\n"):
                raise Failure("the zip's %s is not the repository's" % name)
    check = subprocess.run([sys.executable, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..",
                                                        "check_third_party_notices.py"),
                            "--notices", arguments.notices, "--link-map", arguments.link_map],
                           capture_output=True, text=True)
    if check.returncode != 0:
        raise Failure(check.stdout + check.stderr)
    return "two builds' zips equal (%d bytes); %s" % (len(first), check.stdout.strip())
def run_no_gl(arguments, environment, scratch):
    """Without OpenGL 3.3 (the host's Mesa held at 3.2): exit status -1, nothing on standard output, the reason
    on standard error, and no message box, since the program was started from a console (a script's, and
    cmd's). The box is for a double click's console, which closes at once: started with a console of its own
    (start), the program shows one, and ends once it is answered."""
    held = dict(environment, MESA_GL_VERSION_OVERRIDE="3.2")
    reason = b"the driver offers OpenGL 3.2; this program needs 3.3 core\n"
    found = []
    for how, command in (("a script", ["wine", arguments.exe]),
                         ("cmd", ["wine", "cmd", "/c", arguments.exe])):
        process = subprocess.Popen(command, cwd=os.path.dirname(arguments.exe), env=held, stdin=subprocess.DEVNULL,
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        try:
            output, errors = process.communicate(timeout=DEADLINE_SECONDS)
        except subprocess.TimeoutExpired:
            boxes = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Brightvale_Lighting_Maps$"],
                                   capture_output=True, text=True).stdout.split()
            process.kill()
            process.communicate()
            raise Failure("started from %s, it did not end (%d windows of its title open: a message box?)" %
                          (how, len(boxes)))
        if process.returncode != 255 or output != b"" or reason not in errors:
            raise Failure("started from %s: exit status %d, standard output %r, standard error %r" %
                          (how, process.returncode, output, errors[-400:]))
        found.append(how)
    alone = subprocess.Popen(["wine", "start", "/wait", "/unix", arguments.exe], cwd=os.path.dirname(arguments.exe),
                             env=held, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        boxes = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--name", "^Brightvale_Lighting_Maps$"],
                               capture_output=True, text=True, timeout=DEADLINE_SECONDS).stdout.split()
        subprocess.run(["xdotool", "windowfocus", "--sync", boxes[0], "key", "Return"], check=True,
                       timeout=DEADLINE_SECONDS)
        status = alone.wait(timeout=DEADLINE_SECONDS)
    except (subprocess.TimeoutExpired, IndexError):
        alone.kill()
        alone.wait()
        raise Failure("started with a console of its own, no message box was answered")
    if status != 255:
        raise Failure("started with a console of its own: exit status %d after the message box" % status)
    return ("exit status -1, the reason on standard error, no message box from %s; a box with a console of "
            "its own" % " and ".join(found))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--exe", required=True)
    parser.add_argument("--zip", required=True)
    parser.add_argument("--logic-tests", required=True)
    parser.add_argument("--gallery-exe", required=True)
    parser.add_argument("--linux-program", required=True)
    parser.add_argument("--linux-gallery", required=True)
    parser.add_argument("--wine-prefix", required=True)
    # Where scripts/windows --tests puts them, unless given.
    parser.add_argument("--second-zip")
    parser.add_argument("--link-map")
    parser.add_argument("--notices")
    arguments = parser.parse_args()
    arguments.exe, arguments.linux_program = os.path.abspath(arguments.exe), os.path.abspath(arguments.linux_program)
    build = os.path.dirname(os.path.abspath(arguments.zip))
    arguments.second_zip = arguments.second_zip or os.path.join(build, "reproduce", os.path.basename(arguments.zip))
    arguments.link_map = arguments.link_map or os.path.join(build, "windows", "Brightvale_Lighting_Maps.map")
    arguments.notices = arguments.notices or os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                                          "THIRD-PARTY-NOTICES")

    environment = wine_environment(os.path.abspath(arguments.wine_prefix))
    subprocess.run(["wineboot", "--init"], env=environment, check=True, capture_output=True, timeout=600)
    # No debugger set for a crash: wine prints its report and ends the crashed process, instead of leaving
    # a debugger waiting on a display that is about to go.
    subprocess.run(["wine", "reg", "delete", r"HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug", "/v",
                    "Debugger", "/f"], env=environment, capture_output=True, timeout=600)
    subprocess.run(["wineserver", "-w"], env=environment, check=True, timeout=600)

    failed = False
    try:
        linux_version, linux_echo = linux_version_and_echo(arguments.linux_program)
    except (Failure, subprocess.SubprocessError, OSError) as failure:
        print("windows: FAILED: the Linux program's run to compare with: %s" % failure, flush=True)
        return 1
    with tempfile.TemporaryDirectory(prefix="brightvale-wine-") as scratch:
        for name, run in (("logic", lambda: run_logic(arguments, environment)),
                          ("smoke", lambda: run_smoke(arguments, environment, linux_version, scratch)),
                          ("e2e", lambda: run_e2e(arguments, environment, linux_echo, scratch)),
                          ("folders", lambda: run_folders(arguments, environment, linux_version, scratch)),
                          ("exe", lambda: run_exe(arguments, scratch)),
                          ("zip", lambda: run_zip(arguments, scratch)),
                          ("no-gl", lambda: run_no_gl(arguments, environment, scratch))):
            try:
                print("windows %s: passed: %s" % (name, run()), flush=True)
            except (Failure, subprocess.SubprocessError, OSError) as failure:
                print("windows %s: FAILED: %s" % (name, failure), flush=True)
                failed = True
    # The prefix's own processes (wine's services and desktop) end with its server.
    subprocess.run(["wineserver", "-k"], env=environment, timeout=600)
    try:
        subprocess.run(["wineserver", "-w"], env=environment, timeout=60)
    except subprocess.TimeoutExpired:
        print("windows: FAILED: wine's processes outlived the tests", flush=True)
        failed = True
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
