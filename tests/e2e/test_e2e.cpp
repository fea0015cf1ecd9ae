// The real program under Xvfb, driven with real X input and looked at as pixels.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "tests/e2e/program_runner.h"

namespace {

namespace fs = std::filesystem;

// The blue of the contour lines (pure blue, a little blended at the edges by multisampling).
bool isContourBlue(const uint8_t* p) { return p[2] > 150 && p[0] < 70 && p[1] < 70; }

struct Box {
    int minX = 1 << 30, minY = 1 << 30, maxX = -1, maxY = -1, count = 0;
    void add(int x, int y) {
        minX = std::min(minX, x);
        minY = std::min(minY, y);
        maxX = std::max(maxX, x);
        maxY = std::max(maxY, y);
        ++count;
    }
    int width() const { return maxX - minX + 1; }
    int height() const { return maxY - minY + 1; }
};

Box contourBox(const Image& image) {
    Box box;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            if (isContourBlue(image.at(x, y))) box.add(x, y);
    return box;
}

// Mean absolute channel difference over the pixels that pass keep(x, y).
template <typename Keep>
double meanDifference(const Image& a, const Image& b, Keep keep) {
    double sum = 0;
    long count = 0;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) {
            if (!keep(x, y)) continue;
            for (int c = 0; c < 3; ++c) sum += std::abs(a.at(x, y)[c] - b.at(x, y)[c]);
            ++count;
        }
    return count ? sum / (3.0 * count) : 0.0;
}

std::vector<int> fpsCounts(const std::vector<std::string>& lines) {
    std::vector<int> counts;
    const std::regex fps("^fps: ([0-9]+)$");
    std::smatch m;
    for (const auto& line : lines)
        if (std::regex_match(line, m, fps)) counts.push_back(std::stoi(m[1]));
    return counts;
}

// Keeps the positions of the particle file and sets every velocity to zero.
void restThePool(const std::string& dataDir) {
    const fs::path file = fs::path(dataDir) / "Frame" / "PBF.txt";
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line) && lines.size() < 676;) lines.push_back(line);
    ASSERT_EQ(lines.size(), 676u);
    in.close();
    std::ofstream out(file, std::ios::trunc);
    for (const auto& line : lines) out << line << '\n';
    for (int i = 0; i < 676; ++i) out << "0 0\n";
}

class RunningProgram : public ::testing::Test {
protected:
    void startAndSettle() {
        program.start();
        ASSERT_TRUE(program.waitForLine("read pbf", 20)) << program.out();
        ASSERT_NE(program.window(), 0u);
        ASSERT_TRUE(program.waitForLine("fps: ", 10)) << program.out();
    }
    ProgramRun program;
};

TEST_F(RunningProgram, PrintsStartupLinesInOrderThenFrameRateAboutOncePerSecond) {
    startAndSettle();
    std::this_thread::sleep_for(std::chrono::milliseconds(4200));
    const auto lines = program.outLines();
    ASSERT_GE(lines.size(), 4u);
    EXPECT_TRUE(std::regex_match(
        lines[0], std::regex("^vp: [0-9]+  pmv: [0-9]+ R: [0-9]+ R2 [0-9]+ normal [0-9]+$")))
        << lines[0];
    EXPECT_EQ(lines[1], "#Particles:676");
    EXPECT_EQ(lines[2], "read pbf");
    const auto counts = fpsCounts(lines);
    EXPECT_EQ(counts.size(), lines.size() - 3) << "only fps lines follow start-up";
    EXPECT_GE(counts.size(), 3u);
    EXPECT_LE(counts.size(), 7u);
    for (int n : counts) EXPECT_GT(n, 0);
}

TEST_F(RunningProgram, ShowsDiscContourRingShadedLiquidAndSky) {
    // At rest, so the liquid is in the middle whenever the picture is taken.
    ASSERT_NO_FATAL_FAILURE(restThePool(program.dataDir()));
    startAndSettle();
    const Image image = program.grab();
    ASSERT_EQ(image.width, 512);
    ASSERT_EQ(image.height, 512);

    // The contour lines make a closed ring around the middle of the window.
    const Box ring = contourBox(image);
    ASSERT_GT(ring.count, 300) << "no blue contour lines";
    EXPECT_LT(ring.minX, 230);
    EXPECT_GT(ring.maxX, 282);
    EXPECT_LT(ring.minY, 230);
    EXPECT_GT(ring.maxY, 282);
    const int cx = (ring.minX + ring.maxX) / 2, cy = (ring.minY + ring.maxY) / 2;
    for (const auto& dir : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
        bool crossed = false;
        for (int r = 0; r < 256 && !crossed; ++r) {
            const int x = cx + dir.first * r, y = cy + dir.second * r;
            if (x < 0 || y < 0 || x >= 512 || y >= 512) break;
            crossed = isContourBlue(image.at(x, y));
        }
        EXPECT_TRUE(crossed) << "the ring is open towards " << dir.first << "," << dir.second;
    }

    // Inside the ring the liquid is shaded; between the ring and the disc's rim
    // the bare stone shows; the corners show the sky. All three differ.
    auto mean = [&](int x0, int y0, int half) {
        double s[3] = {0, 0, 0};
        int n = 0;
        for (int y = y0 - half; y <= y0 + half; ++y)
            for (int x = x0 - half; x <= x0 + half; ++x, ++n)
                for (int c = 0; c < 3; ++c) s[c] += image.at(x, y)[c];
        return std::array<double, 3>{s[0] / n, s[1] / n, s[2] / n};
    };
    const auto liquid = mean(cx, cy, 6);
    const auto stone = mean(256, 256 + 220, 3);  // near the disc's rim, below the liquid
    const auto sky = mean(12, 12, 6);
    auto distance = [](const std::array<double, 3>& a, const std::array<double, 3>& b) {
        return std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]);
    };
    EXPECT_GT(liquid[0] + liquid[1] + liquid[2], 60) << "the liquid is black";
    EXPECT_GT(stone[0] + stone[1] + stone[2], 60) << "no disc near its rim";
    EXPECT_GT(sky[0] + sky[1] + sky[2], 60) << "no sky in the corner";
    EXPECT_GT(distance(liquid, stone), 30);
    EXPECT_GT(distance(sky, stone), 30);
}

TEST_F(RunningProgram, LeftDragAcrossTheLiquidChangesItsOutline) {
    // The demo's own liquid swirls and drifts against the wall, which would hide the
    // push; the same pool at rest stays in the middle until it is pushed.
    ASSERT_NO_FATAL_FAILURE(restThePool(program.dataDir()));
    startAndSettle();
    const Box before = contourBox(program.grab());
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const Box unpushed = contourBox(program.grab());
    ASSERT_GT(before.count, 300);
    ASSERT_LT(std::abs(unpushed.maxX - before.maxX), 4) << "the pool is not at rest";

    for (int y : {216, 246, 276}) program.drag(1, 150, y, 380, y, 16);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const Box after = contourBox(program.grab());
    ASSERT_GT(after.count, 300);
    // Pushed to the right, the liquid's outline reaches farther right.
    EXPECT_GT(after.maxX, before.maxX + 20) << "before " << before.maxX << " after " << after.maxX;
}

TEST_F(RunningProgram, RightDragTurnsSkyAndSurfaceButNotDiscOrContours) {
    startAndSettle();
    const Image before = program.grab();
    const Box ringBefore = contourBox(before);
    program.drag(3, 256, 256, 420, 256, 16);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const Image after = program.grab();
    const Box ringAfter = contourBox(after);

    auto inCorner = [](int x, int y) { return (x < 60 || x > 452) && (y < 60 || y > 452); };
    EXPECT_GT(meanDifference(before, after, inCorner), 8.0) << "the sky did not turn";

    // A thin band just inside the disc's rim, on the side away from the liquid (the
    // turned surface may sweep over the near side): only the disc is drawn there,
    // with its first-frame rotation, so it stays as it was.
    const double liquidAngle = std::atan2((ringBefore.minY + ringBefore.maxY) / 2.0 - 255.5,
                                          (ringBefore.minX + ringBefore.maxX) / 2.0 - 255.5);
    auto farRim = [&](int x, int y) {
        const double r = std::hypot(x - 255.5, y - 255.5);
        double apart = std::abs(std::atan2(y - 255.5, x - 255.5) - liquidAngle);
        if (apart > M_PI) apart = 2 * M_PI - apart;
        return r > 214 && r < 222 && apart > 2.0;
    };
    EXPECT_LT(meanDifference(before, after, farRim), 4.0) << "the disc moved";

    // The contour lines keep the first frame's rotation: a turn of this size would
    // squeeze their outline by a third if they followed it.
    EXPECT_NEAR(ringAfter.width(), ringBefore.width(), 0.15 * ringBefore.width());
    EXPECT_NEAR(ringAfter.height(), ringBefore.height(), 0.15 * ringBefore.height());
}

TEST_F(RunningProgram, ClosingTheWindowEndsTheProcessCleanly) {
    startAndSettle();
    const int status = program.closeWindow();
    ASSERT_NE(status, -1) << "the process did not end";
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // The mesh library may report faces it could not add; nothing else belongs there.
    std::istringstream err(program.err());
    for (std::string line; std::getline(err, line);)
        EXPECT_NE(line.find("PolyMeshT::add_face"), std::string::npos) << line;
}

// Bad inputs, end to end.
struct BadInput {
    const char* name;
    void (*spoil)(const std::string& dataDir);
    bool runs;             // true: the program keeps running and reads the particle file
    const char* lastLine;  // for a fatal case: the last line it prints ("" for a driver log)
    void (*look)(ProgramRun& program) = nullptr;  // for a running case: what its window shows
};

void removeFile(const std::string& path) { fs::remove(path); }
void write(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

// Mean RGB of the square of side 2 * half + 1 around (x0, y0).
std::array<double, 3> meanColour(const Image& image, int x0, int y0, int half) {
    double s[3] = {0, 0, 0};
    int n = 0;
    for (int y = y0 - half; y <= y0 + half; ++y)
        for (int x = x0 - half; x <= x0 + half; ++x, ++n)
            for (int c = 0; c < 3; ++c) s[c] += image.at(x, y)[c];
    return {s[0] / n, s[1] / n, s[2] / n};
}

// Nothing of the disc: the band just inside its rim shows the sky behind it.
void discIsGone(ProgramRun& program) {
    const Image image = program.grab();
    ASSERT_EQ(image.width, 512);
    ProgramRun reference;
    reference.start();
    ASSERT_TRUE(reference.waitForLine("fps: ", 20));
    const Image withDisc = reference.grab();
    auto nearRim = [](int x, int y) {
        const double r = std::hypot(x - 255.5, y - 255.5);
        return r > 214 && r < 222;
    };
    EXPECT_GT(meanDifference(image, withDisc, nearRim), 10.0) << "the disc is still drawn";
}

// Without -Z, the face the whole view looks at, the sky still shows: the corners
// show that face's grey stand-in (128 in every channel) rather than the black of an
// incomplete cube map, and the liquid, which reflects the same cube map, is lit.
void skyAndLiquidStillShow(ProgramRun& program) {
    const Image image = program.grab();
    ASSERT_EQ(image.width, 512);
    ASSERT_EQ(image.height, 512);
    for (const auto& corner : {std::pair{12, 12}, {499, 12}, {12, 499}, {499, 499}}) {
        SCOPED_TRACE("corner " + std::to_string(corner.first) + "," +
                     std::to_string(corner.second));
        const auto sky = meanColour(image, corner.first, corner.second, 6);
        for (double channel : sky) EXPECT_NEAR(channel, 128.0, 8.0) << "the sky is not grey";
    }
    const Box ring = contourBox(image);
    ASSERT_GT(ring.count, 300) << "no blue contour lines";
    const auto liquid =
        meanColour(image, (ring.minX + ring.maxX) / 2, (ring.minY + ring.maxY) / 2, 6);
    EXPECT_GT(liquid[0] + liquid[1] + liquid[2], 60) << "the liquid is black";
}

const BadInput kBadInputs[] = {
    {"GridVertexShaderMissing",
     [](const std::string& d) { removeFile(d + "/Membrance_Grid_V.txt"); }, false,
     "failed to open vertex.txt"},
    {"GridFragmentShaderMissing",
     [](const std::string& d) { removeFile(d + "/Membrance_Grid_F.txt"); }, false,
     "failed to open fragment.txt"},
    {"SurfaceVertexShaderMissing", [](const std::string& d) { removeFile(d + "/TRI_V.TXT"); },
     false, "failed to open vertex.txt"},
    {"SurfaceFragmentShaderMissing", [](const std::string& d) { removeFile(d + "/tri_f.txt"); },
     false, "failed to open fragment.txt"},
    {"SkyboxVertexShaderMissing", [](const std::string& d) { removeFile(d + "/skybox_v.txt"); },
     false, "failed to open vertex.txt"},
    {"SkyboxFragmentShaderMissing", [](const std::string& d) { removeFile(d + "/skybox_f.txt"); },
     false, "failed to open fragment.txt"},
    {"DiscVertexShaderMissing", [](const std::string& d) { removeFile(d + "/image_v.txt"); }, false,
     "failed to open vertex.txt"},
    {"DiscFragmentShaderMissing", [](const std::string& d) { removeFile(d + "/image_F.txt"); },
     false, "failed to open fragment.txt"},
    {"ShaderFailsToCompile",
     [](const std::string& d) {
         write(d + "/skybox_f.txt", "#version 130\nvoid main() { this is not glsl; }\n");
     },
     false, ""},
    {"ShaderFailsToLink",
     [](const std::string& d) {
         write(d + "/image_F.txt",
               "#version 130\nvoid helper();\nout vec4 c;\nvoid main() { helper(); c = vec4(1.0); "
               "}\n");
     },
     false, ""},
    {"ParticleFileMissing", [](const std::string& d) { removeFile(d + "/Frame/PBF.txt"); }, true,
     nullptr},
    {"ParticleFileShort",
     [](const std::string& d) { write(d + "/Frame/PBF.txt", "0.1 0.2 0.3\n"); }, true, nullptr},
    {"ParticleFileMalformed",
     [](const std::string& d) { write(d + "/Frame/PBF.txt", "0.1 0.2 nonsense 0.4\n"); }, true,
     nullptr},
    {"ParticleFileWithSurplus",
     [](const std::string& d) {
         std::ofstream out(d + "/Frame/PBF.txt", std::ios::app);
         out << "\n1 2 3 4 5 6 7 8\n";
     },
     true, nullptr},
    {"DiscMeshMissing", [](const std::string& d) { removeFile(d + "/Texture/circle.obj"); }, true,
     nullptr, discIsGone},
    {"SkyFaceMissing",
     [](const std::string& d) {
         removeFile(d + "/Texture/negz.png");
         // At rest, so the liquid is in the middle whenever the picture is taken.
         restThePool(d);
     },
     true, nullptr, skyAndLiquidStillShow},
    {"TextureOfOddWidth",
     [](const std::string& d) {
         const std::string stone = d + "/Texture/stone.jpg";
         run("convert " + stone + " -resize 301x203! " + stone);
         // Rows of 903 bytes, not a multiple of 4: the case the upload must get right.
         ASSERT_TRUE(fs::exists(stone));
         EXPECT_EQ(run("identify -format '%w %h' " + stone + " 2>&1"), "301 203");
     },
     true, nullptr},
};

void PrintTo(const BadInput& bad, std::ostream* os) { *os << bad.name; }

class BadInputs : public ::testing::TestWithParam<BadInput> {};

TEST_P(BadInputs, EndAsDesigned) {
    const BadInput& bad = GetParam();
    ProgramRun program;
    ASSERT_NO_FATAL_FAILURE(bad.spoil(program.dataDir()));
    program.start();
    if (bad.runs) {
        ASSERT_TRUE(program.waitForLine("read pbf", 20)) << program.out();
        EXPECT_TRUE(program.waitForLine("fps: ", 10)) << program.out();
        EXPECT_TRUE(program.running());
        const auto lines = program.outLines();
        EXPECT_EQ(lines.at(1), "#Particles:676");
        if (bad.look) {
            ASSERT_NO_FATAL_FAILURE(bad.look(program));
        }
        EXPECT_EQ(WEXITSTATUS(program.closeWindow()), 0);
    } else {
        const int status = program.waitExit(20);
        ASSERT_NE(status, -1) << "the program did not end";
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_NE(WEXITSTATUS(status), 0) << "a failure reported as success";
        const auto lines = program.outLines();
        ASSERT_FALSE(lines.empty());
        if (*bad.lastLine) {
            EXPECT_EQ(lines.back(), bad.lastLine) << "nothing may follow the message";
        } else {
            // The driver's compile or link log, then the end of line that closes it.
            const std::string out = program.out();
            EXPECT_NE(out.find("error"), std::string::npos) << out;
            EXPECT_EQ(out.back(), '\n');
        }
        for (const auto& line : lines) EXPECT_NE(line, "read pbf");
    }
}

INSTANTIATE_TEST_SUITE_P(EndToEnd, BadInputs, ::testing::ValuesIn(kBadInputs),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
