/*
 * Draws a trace as one SVG picture: square map panels, an optional box of counts and a legend, all
 * appended to one string in painting order. Each panel has its own scale and centre, and the same
 * drawing steps run for each: background, layout, stands, true tracks, flown tracks coloured by
 * phase, then markers and labels. The state of each stand at the end of the run is worked out once
 * and used by both the markers and the counts. The window dump parser supplies the text rows shown
 * beside them.
 */
#include "tools/lib/e2e/tracesvg.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <sstream>
#include <stdexcept>

#include <fmt/core.h>

#include "core/geodesy.h"
#include "core/helpers.h"
#include "tools/lib/toolsupport.h"

namespace {

constexpr double lc_deg = M_PI / 180.0;

// Each phase gives the same literal every time, which Polylines relies on when it compares colours
// by pointer.
const char* lf_colour(TracePhase p)
{
    switch (p) {
    case TracePhase::parked: return "#7f7f7f";
    case TracePhase::pushback: return "#ff7f0e";
    case TracePhase::taxi: return "#c9a100";
    case TracePhase::runway: return "#d62728";
    case TracePhase::climb: return "#2ca02c";
    case TracePhase::level: return "#9467bd";
    case TracePhase::descent: return "#1f77b4";
    }
    return "#000000";
}

// A square map on a flat projection around its centre. Longitudes are shrunk by the cosine of the
// centre's latitude: at 60 degrees a degree of longitude is drawn half as wide as one of latitude.
// The y axis is turned round, since SVG counts downwards and north is up.
struct Panel {
    double x0, y0, size;       // pixels
    double lat0, lon0;         // centre
    double metresPerPx;
    double px(double lon) const { return x0 + size / 2 + (lon - lon0) * lc_deg * LAYOUT_EARTH_RADIUS_M * std::cos(lat0 * lc_deg) / metresPerPx; }
    double py(double lat) const { return y0 + size / 2 - (lat - lat0) * lc_deg * LAYOUT_EARTH_RADIUS_M / metresPerPx; }
    // The margin is in pixels and widens the square on all four sides.
    bool inside(double x, double y, double margin) const
    {
        return x >= x0 - margin && x <= x0 + size + margin && y >= y0 - margin && y <= y0 + size + margin;
    }
};

// Joins consecutive points of one style into a single polyline and leaves out points that would
// not show, which keeps the picture small. The text goes to the caller's string on a flush, so the
// order of flushes is the painting order; string and panel must outlive the object.
class Polylines {
public:
    Polylines(std::string& out, const Panel& panel) : m_out(out), m_panel(panel) {}
    ~Polylines() { flush(); }
    // Colour and dash are kept and compared as pointers, so the caller passes strings that live
    // on, such as literals, and the same pointer for the same style.
    void add(double lat, double lon, const char* colour, double width, const char* dash = nullptr)
    {
        const double x = m_panel.px(lon), y = m_panel.py(lat);
        // The margin of 5 % of the panel lets lines run past its border, where the clip path cuts
        // them off cleanly.
        const bool in = m_panel.inside(x, y, m_panel.size * 0.05);
        const bool haveLast = std::isfinite(m_lastX);
        // A point outside that follows another outside, or follows none, writes nothing; no leg
        // between two outside points is drawn.
        if (!in && !(haveLast && m_lastIn)) {
            flush();
        } else {
            if (m_points > 0 && (colour != m_colour || width != m_width || dash != m_dash))
                flush();
            m_colour = colour;
            m_width = width;
            m_dash = dash;
            // A new line starts at the previous point, even one outside the panel. This closes the
            // gap at a change of colour and draws the leg that enters the panel; a leg thus has
            // the style of its end point.
            if (m_points == 0 && haveLast)
                point(m_lastX, m_lastY);
            // The distance is measured from the last point written, not the last given, so slow
            // movement adds up: with steps of 0.3 px every third point is written. The first point
            // of a line and the one leaving the panel are written in any case.
            if (m_points == 0 || !in || std::hypot(x - m_buffX, y - m_buffY) >= 0.7)
                point(x, y);
            if (!in)
                flush();
        }
        // Kept for dropped points as well, since the next point may need this one as the start of
        // its leg.
        m_lastX = x;
        m_lastY = y;
        m_lastIn = in;
    }
    void flush()
    {
        // A single point makes no line, so an aircraft that stays within 0.7 px leaves no track.
        if (m_points >= 2)
            m_out += fmt::format("<polyline fill=\"none\" stroke=\"{}\" stroke-width=\"{}\"{} points=\"{}\"/>\n", m_colour,
                                 m_width, m_dash ? fmt::format(" stroke-dasharray=\"{}\"", m_dash) : std::string(), m_buf);
        m_buf.clear();
        m_points = 0;
    }
    void breakLine()
    {
        flush();
        // NAN in x marks that there is no previous point; the next point then starts a line of its
        // own.
        m_lastX = NAN;
        m_lastIn = false;
    }

private:
    void point(double x, double y)
    {
        m_buf += fmt::format("{}{:.1f},{:.1f}", m_buf.empty() ? "" : " ", x, y);
        ++m_points;
        m_buffX = x;
        m_buffY = y;
    }
    std::string& m_out;
    const Panel& m_panel;
    std::string m_buf;
    int m_points = 0;
    const char* m_colour = "";
    double m_width = 1;
    const char* m_dash = nullptr;
    double m_lastX = NAN, m_lastY = NAN;  // the last point given
    double m_buffX = NAN, m_buffY = NAN;  // the last point written
    bool m_lastIn = false;
};

void lf_drawLayout(std::string& out, const Panel& p, const AirportLayout& layout, bool detail, bool layoutStands)
{
    // Taxiways come first so that the runways lie on top of them.
    for (const Taxiway& t : layout.taxiways) {
        std::string pts;
        for (const GeoPoint& g : t.points)
            pts += fmt::format("{}{:.1f},{:.1f}", pts.empty() ? "" : " ", p.px(g.lon), p.py(g.lat));
        // The line is 23 m wide at the panel's scale but at least 1 px: 11.5 px at 2 m per pixel,
        // 1 px at 50.
        out += fmt::format("<polyline fill=\"none\" stroke=\"#d9d9d9\" stroke-width=\"{:.1f}\" points=\"{}\"/>\n",
                           std::max(1.0, 23 / p.metresPerPx), pts);
    }
    for (const Runway& r : layout.runways) {
        const GeoPoint& a = r.ends[0].threshold;
        const GeoPoint& b = r.ends[1].threshold;
        out += fmt::format("<line x1=\"{:.1f}\" y1=\"{:.1f}\" x2=\"{:.1f}\" y2=\"{:.1f}\" stroke=\"#404040\" "
                           "stroke-width=\"{:.1f}\" stroke-linecap=\"butt\"/>\n",
                           p.px(a.lon), p.py(a.lat), p.px(b.lon), p.py(b.lat), std::max(2.0, r.widthM / p.metresPerPx));
        if (detail)
            for (const RunwayEnd& e : r.ends)
                out += fmt::format("<text x=\"{:.1f}\" y=\"{:.1f}\" font-size=\"11\" fill=\"#404040\" "
                                   "text-anchor=\"middle\">{}</text>\n",
                                   p.px(e.threshold.lon), p.py(e.threshold.lat) - 8, gf_xmlEscaped(e.ident));
    }
    if (detail && layoutStands)
        for (const LayoutStand& s : layout.stands)
            out += fmt::format("<circle cx=\"{:.1f}\" cy=\"{:.1f}\" r=\"1.5\" fill=\"#a0a0a0\"/>\n", p.px(s.position.lon),
                               p.py(s.position.lat));
}

// The marker of each state: fill and outline.
struct StandStyle {
    const char* fill;
    const char* stroke;
    const char* text;
};

StandStyle lf_standStyle(StandState s)
{
    switch (s) {
    case StandState::empty: return {"#ffffff", "#7f7f7f", "empty"};
    case StandState::staticAircraft: return {"#8c564b", "#4d2f29", "static aircraft"};
    case StandState::liveAircraft: return {"#e377c2", "#9c2f7c", "live aircraft parked"};
    case StandState::both: return {"#ff0000", "#000000", "static and live (a fault)"};
    }
    return {"#000000", "#000000", "?"};
}

std::string lf_standMarker(double x, double y, double r, double headingDeg, StandState state)
{
    const StandStyle st = lf_standStyle(state);
    // The heading tick runs from the centre to 3 px beyond the circle. Heading 0 points up, so the
    // cosine is subtracted from y; with r = 6 and heading 90 it ends 9 px to the right.
    const double tip = r + 3;
    return fmt::format("<circle cx=\"{:.1f}\" cy=\"{:.1f}\" r=\"{:.1f}\" fill=\"{}\" stroke=\"{}\" stroke-width=\"0.8\"/>"
                       "<line x1=\"{:.1f}\" y1=\"{:.1f}\" x2=\"{:.1f}\" y2=\"{:.1f}\" stroke=\"{}\" stroke-width=\"0.8\"/>\n",
                       x, y, r, st.fill, st.stroke, x, y, x + tip * std::sin(headingDeg * lc_deg),
                       y - tip * std::cos(headingDeg * lc_deg), st.stroke);
}

// `states` must hold one entry per stand, in the order of `stands`.
void lf_drawStands(std::string& out, const Panel& p, const std::vector<TraceStand>& stands,
                   const std::vector<StandState>& states, bool names)
{
    for (size_t i = 0; i < stands.size(); ++i) {
        const TraceStand& s = stands[i];
        const double x = p.px(s.lon), y = p.py(s.lat);
        if (!p.inside(x, y, 10))
            continue;
        // Small stands keep a radius of 2.5 px so that their colour can still be seen.
        const double r = std::max(2.5, s.radiusM / p.metresPerPx);
        out += lf_standMarker(x, y, r, s.headingDeg, states[i]);
        if (names)
            out += fmt::format("<text x=\"{:.1f}\" y=\"{:.1f}\" font-size=\"8\" fill=\"#555555\">{}</text>\n",
                               x + r * 0.7 + 1, y + r + 8, gf_xmlEscaped(s.name));
    }
}

enum class PanelKind { area, airport, stands };

}  // namespace

// Reads tab-separated lines, of which the first that is not blank must be a paint line. Texts of
// the stats band are collected by position and become rows; from the status band just the "live:"
// text is taken. Other lines are ignored, later paint lines among them, so a later text replaces
// an earlier one at the same place.
WindowCounts gf_parseWindowDump(const std::string& text)
{
    std::istringstream in(text);
    std::string line;
    bool dump = false;
    // Texts by band row (y) and x.
    std::map<int, std::map<int, std::string>> stats;
    std::string live;
    size_t lineNo = 0;
    while (std::getline(in, line)) {
        ++lineNo;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty())
            continue;
        std::vector<std::string> f;
        // Empty fields are kept, so the field numbers stay fixed; there is at least one field,
        // which makes f[0] valid below.
        for (size_t start = 0;;) {
            const size_t tab = line.find('\t', start);
            f.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
            if (tab == std::string::npos)
                break;
            start = tab + 1;
        }
        if (!dump) {
            if (f[0] != "paint")
                throw std::runtime_error("no window dump: it does not begin with a paint line");
            dump = true;
            continue;
        }
        if (f[0] != "text" || f.size() < 6)
            continue;
        // The text starts at field 5; a tab inside it has split it, and the parts are joined again
        // with blanks.
        std::string t = f[5];
        for (size_t k = 6; k < f.size(); ++k)
            t += ' ' + f[k];
        // A text of blanks alone is dropped here, before the trimming that needs a first
        // character.
        const size_t first = t.find_first_not_of(' ');
        if (first == std::string::npos)
            continue;
        t = t.substr(first, t.find_last_not_of(' ') - first + 1);
        // rfind from position 0 tests whether the text begins with "live:".
        if (f[1] == "status" && t.rfind("live:", 0) == 0)
            live = t;
        else if (f[1] == "stats") {
            char* endX = nullptr;
            char* endY = nullptr;
            const long x = std::strtol(f[2].c_str(), &endX, 10);
            const long y = std::strtol(f[3].c_str(), &endY, 10);
            // strtol stops at the first character that is no digit, so anything left over means
            // the field is not a whole number. An empty field leaves nothing over and needs its
            // own test.
            if (f[2].empty() || f[3].empty() || *endX || *endY)
                throw std::runtime_error(fmt::format("line {}: a text without its position", lineNo));
            // The ordered maps sort the rows from top to bottom and the texts in a row from left
            // to right, whatever their order in the dump.
            stats[static_cast<int>(y)][static_cast<int>(x)] = t;
        }
    }
    if (!dump)
        throw std::runtime_error("no window dump: it is empty");
    WindowCounts w;
    // The live count goes first, before the stats rows.
    if (!live.empty())
        w.rows.push_back("Traffic " + live);
    for (const auto& [y, texts] : stats) {
        std::string row;
        for (const auto& [x, t] : texts)
            row += (row.empty() ? "" : "   ") + t;
        w.rows.push_back(row);
    }
    return w;
}

WindowCounts gf_readWindowDump(const std::filesystem::path& file)
{
    return gf_parseFile(file, [&](const std::string& text) { return gf_parseWindowDump(text); });
}

// Takes the last sample of each AI object still present at the end of the run and marks the stand
// it is on. The result has one entry per stand, in the same order; objects in the air, moving or
// away from the stands change nothing.
std::vector<StandState> gf_standStates(const SimTrace& trace, const std::vector<TraceStand>& stands, int run)
{
    std::vector<StandState> states(stands.size(), StandState::empty);
    const std::vector<const TraceObject*> objects = trace.runObjects(run);
    // The user aircraft counts here too, so the end of the run is known even when the AI aircraft
    // went earlier.
    std::uint64_t lastFrame = 0;
    for (const TraceObject* t : objects)
        if (!t->samples.empty())
            lastFrame = std::max(lastFrame, t->samples.back().frame);
    for (const TraceObject* t : objects) {
        // An object whose track ends a whole frame step or more before the last frame was gone by
        // then. With a step of 60 and a last frame of 600, one last seen at 540 is left out.
        if (t->user || t->samples.empty() || t->samples.back().frame + trace.frameStep <= lastFrame)
            continue;
        const TraceSample& s = t->samples.back();
        if (!s.onGround)
            continue;
        const bool isStatic = gf_isStaticAircraft(*t);
        // A live aircraft must also be standing at its last sample, so one that is taxiing past a
        // stand does not occupy it.
        if (!isStatic && gf_tracePhases(*t).back() != TracePhase::parked)
            continue;
        double distance = 0;
        const TraceStand* stand = gf_nearestStand(stands, s.lat, s.lon, distance);
        // Stands with a small radius still accept an aircraft up to 5 m away.
        if (!stand || distance > std::max(stand->radiusM, 5.0))
            continue;
        // The pointer goes into `stands`, so its distance from the first element is the stand's
        // index.
        StandState& state = states[static_cast<size_t>(stand - stands.data())];
        const StandState mine = isStatic ? StandState::staticAircraft : StandState::liveAircraft;
        // Two aircraft of the same kind leave the state as it is, a mix gives `both`, and once
        // reached, `both` stays.
        state = state == StandState::empty || state == mine ? mine : StandState::both;
    }
    return states;
}

std::string gf_traceSvg(const SimTrace& trace, const TraceSvgOptions& o)
{
    const std::vector<const TraceObject*> objects = trace.runObjects(o.run);
    // The centre: the airport, else the user aircraft, else the mean of all positions.
    double lat0 = 0, lon0 = 0;
    if (o.layout) {
        lat0 = o.layout->reference.lat;
        lon0 = o.layout->reference.lon;
    } else {
        // Without a layout the first object with samples sets the centre by its first sample; a
        // user aircraft found later replaces it and ends the search.
        size_t n = 0;
        for (const TraceObject* t : objects)
            if (!t->samples.empty() && (t->user || n == 0)) {
                lat0 = t->samples.front().lat;
                lon0 = t->samples.front().lon;
                n = 1;
                if (t->user)
                    break;
            }
    }
    double radiusNm = o.areaRadiusNm;
    if (radiusNm <= 0) {
        // Without a given radius the farthest sample decides, with 5 % to spare and within 5 to 60
        // nm: 20 nm gives 21, and 80 gives 60.
        for (const TraceObject* t : objects)
            for (const TraceSample& s : t->samples)
                radiusNm = std::max(radiusNm, gf_distanceNm({lat0, lon0}, {s.lat, s.lon}));
        radiusNm = std::clamp(radiusNm * 1.05, 5.0, 60.0);
    }
    const bool withStands = o.stands && !o.stands->empty();
    const std::vector<StandState> states = withStands ? gf_standStates(trace, *o.stands, o.run) : std::vector<StandState>{};
    const double size = o.panelPx;
    const double top = 40;
    // The second row has the stands panel on the left and the counts on the right; either input is
    // enough to make room for it.
    const bool secondRow = withStands || o.window;
    std::vector<std::pair<PanelKind, Panel>> panels;
    // The scale is the panel's width in metres over its pixels: a radius of 30 nm on 900 px gives
    // about 123 m per pixel.
    panels.push_back({PanelKind::area, Panel{10, top, size, lat0, lon0, 2 * radiusNm * 1852.0 / size}});
    panels.push_back({PanelKind::airport, Panel{20 + size, top, size, lat0, lon0, 2 * o.airportRadiusM / size}});
    double standsAcrossM = 0;
    if (withStands) {
        // The stands' bounding box, with a margin.
        double south = 90, north = -90, west = 180, east = -180;
        for (const TraceStand& s : *o.stands) {
            south = std::min(south, s.lat);
            north = std::max(north, s.lat);
            west = std::min(west, s.lon);
            east = std::max(east, s.lon);
        }
        const double clat = (south + north) / 2, clon = (west + east) / 2;
        const double ns = (north - south) * lc_deg * LAYOUT_EARTH_RADIUS_M;
        const double ew = (east - west) * lc_deg * LAYOUT_EARTH_RADIUS_M * std::cos(clat * lc_deg);
        // The longer side decides, as the panel is square. A box of 1000 m by 400 m gives 1350 m
        // across, and a single stand still gets 300 m.
        standsAcrossM = std::max(300.0, std::max(ns, ew) * 1.15 + 200);
        panels.push_back({PanelKind::stands, Panel{10, top + size + 10, size, clat, clon, standsAcrossM / size}});
    }
    // With panels of 800 px the legend is at 870 with one row and at 1680 with two.
    const double legendY = top + (secondRow ? 2 * size + 10 : size) + 30;
    const double width = 30 + 2 * size, height = legendY + 30;

    std::string out;
    out += fmt::format("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"{:.0f}\" height=\"{:.0f}\" viewBox=\"0 0 {:.0f} {:.0f}\" "
                       "font-family=\"sans-serif\">\n",
                       width, height, width, height);
    out += fmt::format("<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n");
    size_t live = 0, statics = 0;
    for (const TraceObject* t : objects) {
        if (t->user)
            continue;
        ++(gf_isStaticAircraft(*t) ? statics : live);
    }
    out += fmt::format("<text x=\"10\" y=\"24\" font-size=\"16\">{}</text>\n",
                       gf_xmlEscaped(fmt::format("{}{}{} AI aircraft{}", o.title, o.title.empty() ? "" : ": ", live + statics,
                                             statics ? fmt::format(" ({} live, {} static)", live, statics) : "")));
    // The phases of each aircraft's samples, for every panel.
    std::vector<std::vector<TracePhase>> phasesOf(objects.size());
    // Worked out once, because every panel uses them. The user aircraft's entry stays empty, as
    // its track is not drawn.
    for (size_t k = 0; k < objects.size(); ++k)
        if (!objects[k]->user)
            phasesOf[k] = gf_tracePhases(*objects[k]);
    int clip = 0;
    for (const auto& [kind, panel] : panels) {
        const Panel* p = &panel;
        const bool detail = kind != PanelKind::area;
        out += fmt::format("<defs><clipPath id=\"clip{}\"><rect x=\"{:.0f}\" y=\"{:.0f}\" width=\"{:.0f}\" height=\"{:.0f}\"/></clipPath></defs>\n",
                           clip, p->x0, p->y0, p->size, p->size);
        out += fmt::format("<rect x=\"{:.0f}\" y=\"{:.0f}\" width=\"{:.0f}\" height=\"{:.0f}\" fill=\"#f7f7f2\" stroke=\"#999999\"/>\n",
                           p->x0, p->y0, p->size, p->size);
        // The number goes up only here, after the clip path above has used it, so each group
        // refers to its own panel's clip path.
        out += fmt::format("<g clip-path=\"url(#clip{})\">\n", clip++);
        // Distance rings every 10 nm, on the area panel alone; a radius of 25 nm gets rings at 10
        // and 20.
        if (!detail)
            for (double ring = 10; ring < radiusNm; ring += 10)
                out += fmt::format("<circle cx=\"{:.1f}\" cy=\"{:.1f}\" r=\"{:.1f}\" fill=\"none\" stroke=\"#dddddd\"/>\n"
                                   "<text x=\"{:.1f}\" y=\"{:.1f}\" font-size=\"10\" fill=\"#aaaaaa\">{:.0f} nm</text>\n",
                                   p->px(lon0), p->py(lat0), ring * 1852 / p->metresPerPx, p->px(lon0) + 3,
                                   p->py(lat0) - ring * 1852 / p->metresPerPx - 3, ring);
        // The layout's own stands are drawn only when there is no parking file, whose markers
        // would cover the same places.
        if (o.layout)
            lf_drawLayout(out, *p, *o.layout, detail, !withStands);
        if (withStands && detail)
            lf_drawStands(out, *p, *o.stands, states, kind == PanelKind::stands);
        if (o.scenario) {
            Polylines lines(out, *p);
            for (const RtFlight& f : o.scenario->flights) {
                for (const RtFlightPoint& q : f.points)
                    lines.add(q.lat, q.lon, "#555555", 0.6, "3,3");
                // Without the break the end of one flight would be joined to the start of the
                // next.
                lines.breakLine();
            }
        }
        {
            // Drawn after the true tracks, so the shown tracks lie on top of them.
            Polylines lines(out, *p);
            for (size_t k = 0; k < objects.size(); ++k) {
                const TraceObject* t = objects[k];
                if (t->user)
                    continue;
                const std::vector<TracePhase>& phases = phasesOf[k];
                for (size_t i = 0; i < t->samples.size(); ++i) {
                    // A gap of more than 20 frame steps means the object was missing for a while,
                    // and no line is drawn across it; with a step of 60 that is more than 1200
                    // frames.
                    if (i > 0 && t->samples[i].frame - t->samples[i - 1].frame > 20 * trace.frameStep)
                        lines.breakLine();
                    lines.add(t->samples[i].lat, t->samples[i].lon, lf_colour(phases[i]), detail ? 1.6 : 1.3);
                }
                lines.breakLine();
            }
        }
        for (const TraceObject* t : objects) {
            // A static aircraft's stand marker shows it.
            if (t->samples.empty() || (withStands && gf_isStaticAircraft(*t)))
                continue;
            // The label marks where the track begins. The area panel names each AI aircraft in
            // view, the airport panel those that began on the ground, and the stands panel none,
            // since its markers have stand names.
            const TraceSample& s = t->samples.front();
            double x = p->px(s.lon), y = p->py(s.lat);
            if (!p->inside(x, y, 0))
                continue;
            if (t->user)
                out += fmt::format("<circle cx=\"{:.1f}\" cy=\"{:.1f}\" r=\"4\" fill=\"none\" stroke=\"#000000\" stroke-width=\"1.5\"/>\n", x, y);
            else if (kind != PanelKind::stands && (!detail || s.onGround))
                out += fmt::format("<text x=\"{:.1f}\" y=\"{:.1f}\" font-size=\"9\" fill=\"#333333\">{}</text>\n", x + 3, y - 3,
                                   gf_xmlEscaped(t->tail));
        }
        out += "</g>\n";
        std::string caption;
        switch (kind) {
        case PanelKind::area: caption = fmt::format("area, {:.0f} nm across", 2 * radiusNm); break;
        case PanelKind::airport: caption = fmt::format("airport, {:.1f} km across", 2 * o.airportRadiusM / 1000); break;
        case PanelKind::stands:
            caption = fmt::format("stands at the end of the run, {:.0f} m across", standsAcrossM);
            break;
        }
        out += fmt::format("<text x=\"{:.0f}\" y=\"{:.0f}\" font-size=\"12\" fill=\"#333333\">{}</text>\n", p->x0 + 6,
                           p->y0 + 16, caption);
    }
    if (secondRow) {
        // The counts: the stands as the trace shows them at its end, and the program's window.
        const double x0 = 20 + size, y0 = top + size + 10;
        out += fmt::format("<rect x=\"{:.0f}\" y=\"{:.0f}\" width=\"{:.0f}\" height=\"{:.0f}\" fill=\"#ffffff\" stroke=\"#999999\"/>\n",
                           x0, y0, size, size);
        double y = y0 + 26;
        // Writes one row and moves y down by the font size plus 8 px, so calls must follow the
        // order on the page.
        auto lt_line = [&](const std::string& text, int fontSize, double indent = 10) {
            out += fmt::format("<text x=\"{:.0f}\" y=\"{:.0f}\" font-size=\"{}\" fill=\"#222222\" xml:space=\"preserve\">{}</text>\n",
                               x0 + indent, y, fontSize, gf_xmlEscaped(text));
            y += fontSize + 8;
        };
        if (withStands) {
            // Indexed by the value of StandState; a further state needs a larger array here and an
            // entry in the list below.
            size_t n[4] = {0, 0, 0, 0};
            for (StandState s : states)
                ++n[static_cast<int>(s)];
            lt_line(fmt::format("The trace at the end of the run: {} stands", states.size()), 14);
            for (StandState s : {StandState::staticAircraft, StandState::liveAircraft, StandState::empty, StandState::both}) {
                const size_t count = n[static_cast<int>(s)];
                // The row for a mixed stand appears only when there is one.
                if (s == StandState::both && count == 0)
                    continue;
                // The marker goes before its text because lt_line moves y on to the next row; the
                // indent of 40 px leaves room for it.
                out += lf_standMarker(x0 + 24, y - 5, 6, 0, s);
                lt_line(fmt::format("{:4}  {}", count, lf_standStyle(s).text), 13, 40);
            }
            // These count all AI objects of the run, including those gone or in the air at its
            // end, so they can differ from the rows above.
            lt_line(fmt::format("{} static aircraft created in the run, {} live", statics, live), 13);
            y += 14;
        }
        if (o.window) {
            lt_line("The program's window at the end of the run:", 14);
            // The rows' runs of blanks survive because lt_line sets xml:space to preserve.
            for (const std::string& row : o.window->rows)
                lt_line(row, 12, 20);
        }
    }
    // Legend.
    double x = 10;
    const double y = legendY;
    for (TracePhase ph : {TracePhase::parked, TracePhase::pushback, TracePhase::taxi, TracePhase::runway, TracePhase::climb,
                          TracePhase::level, TracePhase::descent}) {
        out += fmt::format("<line x1=\"{:.0f}\" y1=\"{:.0f}\" x2=\"{:.0f}\" y2=\"{:.0f}\" stroke=\"{}\" stroke-width=\"4\"/>"
                           "<text x=\"{:.0f}\" y=\"{:.0f}\" font-size=\"12\">{}</text>\n",
                           x, y - 4, x + 24, y - 4, lf_colour(ph), x + 30, y, gf_tracePhaseName(ph));
        // Entries are 110 px apart; after the seven phases x is 780, where the next entry starts.
        x += 110;
    }
    if (o.scenario) {
        out += fmt::format("<line x1=\"{:.0f}\" y1=\"{:.0f}\" x2=\"{:.0f}\" y2=\"{:.0f}\" stroke=\"#555555\" stroke-dasharray=\"3,3\"/>"
                           "<text x=\"{:.0f}\" y=\"{:.0f}\" font-size=\"12\">true track</text>\n",
                           x, y - 4, x + 24, y - 4, x + 30, y);
        x += 110;
    }
    // This entry comes last because its text is longer than the spacing of the others.
    if (withStands)
        out += fmt::format("<text x=\"{:.0f}\" y=\"{:.0f}\" font-size=\"12\">stand markers: what stood on each at the end of "
                           "the run; the tick shows its heading</text>\n",
                           x, y);
    out += "</svg>\n";
    return out;
}
