#include "tools/lib/e2e/tracesvg.h"

#include <algorithm>
#include <cmath>
#include <map>

#include <fmt/core.h>

#include "core/geodesy.h"

namespace {

constexpr double lc_deg = M_PI / 180.0;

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

std::string lf_escape(const std::string& s)
{
    std::string out;
    for (char c : s) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

struct Panel {
    double x0, y0, size;       // pixels
    double lat0, lon0;         // centre
    double metresPerPx;
    double px(double lon) const { return x0 + size / 2 + (lon - lon0) * lc_deg * LAYOUT_EARTH_RADIUS_M * std::cos(lat0 * lc_deg) / metresPerPx; }
    double py(double lat) const { return y0 + size / 2 - (lat - lat0) * lc_deg * LAYOUT_EARTH_RADIUS_M / metresPerPx; }
    bool inside(double x, double y, double margin) const
    {
        return x >= x0 - margin && x <= x0 + size + margin && y >= y0 - margin && y <= y0 + size + margin;
    }
};

class Polylines {
public:
    Polylines(std::string& out, const Panel& panel) : m_out(out), m_panel(panel) {}
    ~Polylines() { flush(); }
    void add(double lat, double lon, const char* colour, double width, const char* dash = nullptr)
    {
        const double x = m_panel.px(lon), y = m_panel.py(lat);
        const bool in = m_panel.inside(x, y, m_panel.size * 0.05);
        const bool haveLast = std::isfinite(m_lastX);
        if (!in && !(haveLast && m_lastIn)) {
            flush();
        } else {
            if (m_points > 0 && (colour != m_colour || width != m_width || dash != m_dash))
                flush();
            m_colour = colour;
            m_width = width;
            m_dash = dash;
            if (m_points == 0 && haveLast)
                point(m_lastX, m_lastY);
            if (m_points == 0 || !in || std::hypot(x - m_buffX, y - m_buffY) >= 0.7)
                point(x, y);
            if (!in)
                flush();
        }
        m_lastX = x;
        m_lastY = y;
        m_lastIn = in;
    }
    void flush()
    {
        if (m_points >= 2)
            m_out += fmt::format("<polyline fill=\"none\" stroke=\"{}\" stroke-width=\"{}\"{} points=\"{}\"/>\n", m_colour,
                                 m_width, m_dash ? fmt::format(" stroke-dasharray=\"{}\"", m_dash) : std::string(), m_buf);
        m_buf.clear();
        m_points = 0;
    }
    void breakLine()
    {
        flush();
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

void lf_drawLayout(std::string& out, const Panel& p, const AirportLayout& layout, bool detail)
{
    for (const Taxiway& t : layout.taxiways) {
        std::string pts;
        for (const GeoPoint& g : t.points)
            pts += fmt::format("{}{:.1f},{:.1f}", pts.empty() ? "" : " ", p.px(g.lon), p.py(g.lat));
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
                                   p.px(e.threshold.lon), p.py(e.threshold.lat) - 8, lf_escape(e.ident));
    }
    if (detail)
        for (const LayoutStand& s : layout.stands)
            out += fmt::format("<circle cx=\"{:.1f}\" cy=\"{:.1f}\" r=\"1.5\" fill=\"#a0a0a0\"/>\n", p.px(s.position.lon),
                               p.py(s.position.lat));
}

}  // namespace

std::string gf_traceSvg(const SimTrace& trace, const TraceSvgOptions& o)
{
    const std::vector<const TraceObject*> objects = trace.runObjects(o.run);
    // The centre: the airport, else the user aircraft, else the mean of all positions.
    double lat0 = 0, lon0 = 0;
    if (o.layout) {
        lat0 = o.layout->reference.lat;
        lon0 = o.layout->reference.lon;
    } else {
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
        for (const TraceObject* t : objects)
            for (const TraceSample& s : t->samples)
                radiusNm = std::max(radiusNm, gf_distanceNm({lat0, lon0}, {s.lat, s.lon}));
        radiusNm = std::clamp(radiusNm * 1.05, 5.0, 60.0);
    }
    const double size = o.panelPx;
    const double top = 40;
    Panel area{10, top, size, lat0, lon0, 2 * radiusNm * 1852.0 / size};
    Panel airport{20 + size, top, size, lat0, lon0, 2 * o.airportRadiusM / size};
    const double width = 30 + 2 * size, height = top + size + 60;

    std::string out;
    out += fmt::format("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"{:.0f}\" height=\"{:.0f}\" viewBox=\"0 0 {:.0f} {:.0f}\" "
                       "font-family=\"sans-serif\">\n",
                       width, height, width, height);
    out += fmt::format("<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n");
    size_t aircraft = 0;
    for (const TraceObject* t : objects)
        aircraft += t->user ? 0 : 1;
    out += fmt::format("<text x=\"10\" y=\"24\" font-size=\"16\">{}</text>\n",
                       lf_escape(fmt::format("{}{}{} AI aircraft", o.title, o.title.empty() ? "" : ": ", aircraft)));
    // The phases of each aircraft's samples, for both panels.
    std::vector<std::vector<TracePhase>> phasesOf(objects.size());
    for (size_t k = 0; k < objects.size(); ++k)
        if (!objects[k]->user)
            phasesOf[k] = gf_tracePhases(*objects[k]);
    for (const Panel* p : {&area, &airport}) {
        const bool detail = p == &airport;
        out += fmt::format("<defs><clipPath id=\"clip{}\"><rect x=\"{:.0f}\" y=\"{:.0f}\" width=\"{:.0f}\" height=\"{:.0f}\"/></clipPath></defs>\n",
                           detail ? 1 : 0, p->x0, p->y0, p->size, p->size);
        out += fmt::format("<rect x=\"{:.0f}\" y=\"{:.0f}\" width=\"{:.0f}\" height=\"{:.0f}\" fill=\"#f7f7f2\" stroke=\"#999999\"/>\n",
                           p->x0, p->y0, p->size, p->size);
        out += fmt::format("<g clip-path=\"url(#clip{})\">\n", detail ? 1 : 0);
        if (!detail)
            for (double ring = 10; ring < radiusNm; ring += 10)
                out += fmt::format("<circle cx=\"{:.1f}\" cy=\"{:.1f}\" r=\"{:.1f}\" fill=\"none\" stroke=\"#dddddd\"/>\n"
                                   "<text x=\"{:.1f}\" y=\"{:.1f}\" font-size=\"10\" fill=\"#aaaaaa\">{:.0f} nm</text>\n",
                                   p->px(lon0), p->py(lat0), ring * 1852 / p->metresPerPx, p->px(lon0) + 3,
                                   p->py(lat0) - ring * 1852 / p->metresPerPx - 3, ring);
        if (o.layout)
            lf_drawLayout(out, *p, *o.layout, detail);
        if (o.scenario) {
            Polylines lines(out, *p);
            for (const RtFlight& f : o.scenario->flights) {
                for (const RtFlightPoint& q : f.points)
                    lines.add(q.lat, q.lon, "#555555", 0.6, "3,3");
                lines.breakLine();
            }
        }
        {
            Polylines lines(out, *p);
            for (size_t k = 0; k < objects.size(); ++k) {
                const TraceObject* t = objects[k];
                if (t->user)
                    continue;
                const std::vector<TracePhase>& phases = phasesOf[k];
                for (size_t i = 0; i < t->samples.size(); ++i) {
                    if (i > 0 && t->samples[i].frame - t->samples[i - 1].frame > 20 * trace.frameStep)
                        lines.breakLine();
                    lines.add(t->samples[i].lat, t->samples[i].lon, lf_colour(phases[i]), detail ? 1.6 : 1.3);
                }
                lines.breakLine();
            }
        }
        for (const TraceObject* t : objects) {
            if (t->samples.empty())
                continue;
            const TraceSample& s = t->samples.front();
            double x = p->px(s.lon), y = p->py(s.lat);
            if (!p->inside(x, y, 0))
                continue;
            if (t->user)
                out += fmt::format("<circle cx=\"{:.1f}\" cy=\"{:.1f}\" r=\"4\" fill=\"none\" stroke=\"#000000\" stroke-width=\"1.5\"/>\n", x, y);
            else if (!detail || s.onGround)
                out += fmt::format("<text x=\"{:.1f}\" y=\"{:.1f}\" font-size=\"9\" fill=\"#333333\">{}</text>\n", x + 3, y - 3,
                                   lf_escape(t->tail));
        }
        out += "</g>\n";
        out += fmt::format("<text x=\"{:.0f}\" y=\"{:.0f}\" font-size=\"12\" fill=\"#333333\">{}</text>\n", p->x0 + 6,
                           p->y0 + 16,
                           detail ? fmt::format("airport, {:.1f} km across", 2 * o.airportRadiusM / 1000)
                                  : fmt::format("area, {:.0f} nm across", 2 * radiusNm));
    }
    // Legend.
    double x = 10;
    const double y = top + size + 30;
    for (TracePhase ph : {TracePhase::parked, TracePhase::pushback, TracePhase::taxi, TracePhase::runway, TracePhase::climb,
                          TracePhase::level, TracePhase::descent}) {
        out += fmt::format("<line x1=\"{:.0f}\" y1=\"{:.0f}\" x2=\"{:.0f}\" y2=\"{:.0f}\" stroke=\"{}\" stroke-width=\"4\"/>"
                           "<text x=\"{:.0f}\" y=\"{:.0f}\" font-size=\"12\">{}</text>\n",
                           x, y - 4, x + 24, y - 4, lf_colour(ph), x + 30, y, gf_tracePhaseName(ph));
        x += 110;
    }
    if (o.scenario)
        out += fmt::format("<line x1=\"{:.0f}\" y1=\"{:.0f}\" x2=\"{:.0f}\" y2=\"{:.0f}\" stroke=\"#555555\" stroke-dasharray=\"3,3\"/>"
                           "<text x=\"{:.0f}\" y=\"{:.0f}\" font-size=\"12\">true track</text>\n",
                           x, y - 4, x + 24, y - 4, x + 30, y);
    out += "</svg>\n";
    return out;
}
