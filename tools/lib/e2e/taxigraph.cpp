/*
 * Builds a graph from taxiway points and finds shortest ways through it. The constructor fills the
 * nodes and edges once; both queries then work on copies, because placing a start or end point on
 * the network can split an edge. A route places both its points this way, runs Dijkstra's
 * algorithm on leg lengths in metres and walks back from the target.
 */
#include "tools/lib/e2e/taxigraph.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <queue>

namespace {

// Projection of p onto the segment a-b: the parameter 0..1 and the point.
double lf_project(const LocalPoint& a, const LocalPoint& b, const LocalPoint& p, LocalPoint& at)
{
    double dx = b.east - a.east, dy = b.north - a.north;
    double len2 = dx * dx + dy * dy;
    // A leg of no length gives u = 0, its point a, instead of a division by zero. For a leg from
    // (0, 0) to (100, 0) and p at (30, 40), u is 0.3 and the point (30, 0).
    double u = len2 > 0 ? ((p.east - a.east) * dx + (p.north - a.north) * dy) / len2 : 0;
    u = std::clamp(u, 0.0, 1.0);
    at = {a.east + dx * u, a.north + dy * u};
    return u;
}

}  // namespace

TaxiGraph::TaxiGraph(const AirportLayout& layout)
{
    // Returns the first node closer than 1 m, else adds one. A merged point takes the place of the
    // earlier node.
    auto lt_node = [&](const LocalPoint& p) {
        for (size_t i = 0; i < m_nodes.size(); ++i)
            if (gf_localDistance(m_nodes[i], p) < 1.0)
                return static_cast<int>(i);
        m_nodes.push_back(p);
        return static_cast<int>(m_nodes.size() - 1);
    };
    for (const Taxiway& t : layout.taxiways) {
        // Starting afresh for each taxiway keeps the end of one from being joined to the start of
        // the next.
        int prev = -1;
        for (const GeoPoint& g : t.points) {
            int n = lt_node(layout.toLocal(g));
            // Neighbouring points merged into one node would give an edge from the node to itself.
            if (prev >= 0 && prev != n)
                m_edges.push_back({prev, n});
            prev = n;
        }
    }
}

int TaxiGraph::lf_insert(std::vector<LocalPoint>& nodes, std::vector<Edge>& edges, const LocalPoint& p)
{
    // Needs at least one edge, which both callers check first.
    size_t best = 0;
    double bestD = std::numeric_limits<double>::infinity();
    LocalPoint bestAt;
    double bestU = 0;
    for (size_t i = 0; i < edges.size(); ++i) {
        LocalPoint at;
        double u = lf_project(nodes[static_cast<size_t>(edges[i].a)], nodes[static_cast<size_t>(edges[i].b)], p, at);
        double d = gf_localDistance(at, p);
        if (d < bestD) {
            bestD = d;
            best = i;
            bestAt = at;
            bestU = u;
        }
    }
    Edge e = edges[best];
    // These references point into `nodes` and must not be used after the push_back below, which
    // may move the elements.
    const LocalPoint& a = nodes[static_cast<size_t>(e.a)];
    const LocalPoint& b = nodes[static_cast<size_t>(e.b)];
    // Close to an end the existing node serves, so no leg shorter than half a metre is split off.
    if (bestU <= 0 || gf_localDistance(bestAt, a) < 0.5)
        return e.a;
    if (bestU >= 1 || gf_localDistance(bestAt, b) < 0.5)
        return e.b;
    nodes.push_back(bestAt);
    int n = static_cast<int>(nodes.size() - 1);
    // The old edge keeps the first half and the second is appended; existing node numbers stay
    // valid.
    edges[best] = {e.a, n};
    edges.push_back({n, e.b});
    return n;
}

LocalPoint TaxiGraph::nearestPoint(const LocalPoint& p) const
{
    if (m_edges.empty())
        return p;
    std::vector<LocalPoint> nodes = m_nodes;
    std::vector<Edge> edges = m_edges;
    return nodes[static_cast<size_t>(lf_insert(nodes, edges, p))];
}

std::vector<LocalPoint> TaxiGraph::route(const LocalPoint& from, const LocalPoint& to) const
{
    if (m_edges.empty())
        return {};
    std::vector<LocalPoint> nodes = m_nodes;
    std::vector<Edge> edges = m_edges;
    const int s = lf_insert(nodes, edges, from);
    // Runs on the edges already split for `from`, so two points on the same leg are joined
    // directly along it.
    const int t = lf_insert(nodes, edges, to);
    std::vector<std::vector<std::pair<int, double>>> adj(nodes.size());
    for (const Edge& e : edges) {
        double d = gf_localDistance(nodes[static_cast<size_t>(e.a)], nodes[static_cast<size_t>(e.b)]);
        // Each leg can be used in both directions.
        adj[static_cast<size_t>(e.a)].push_back({e.b, d});
        adj[static_cast<size_t>(e.b)].push_back({e.a, d});
    }
    std::vector<double> dist(nodes.size(), std::numeric_limits<double>::infinity());
    std::vector<int> prev(nodes.size(), -1);
    using Item = std::pair<double, int>;
    std::priority_queue<Item, std::vector<Item>, std::greater<>> queue;
    dist[static_cast<size_t>(s)] = 0;
    queue.push({0, s});
    while (!queue.empty()) {
        auto [d, n] = queue.top();
        queue.pop();
        // An entry outdated by a shorter way found later is skipped, as the queue cannot change
        // entries in place.
        if (d > dist[static_cast<size_t>(n)])
            continue;
        // No leg has a negative length, so the target's distance is final once it is taken from
        // the queue.
        if (n == t)
            break;
        for (auto [m, w] : adj[static_cast<size_t>(n)])
            if (d + w < dist[static_cast<size_t>(m)]) {
                dist[static_cast<size_t>(m)] = d + w;
                prev[static_cast<size_t>(m)] = n;
                queue.push({d + w, m});
            }
    }
    if (!std::isfinite(dist[static_cast<size_t>(t)]))
        return {};
    std::vector<LocalPoint> out;
    // Follows the predecessors from target to start, hence the reversal below; equal start and
    // target give one point.
    for (int n = t; n >= 0; n = prev[static_cast<size_t>(n)]) {
        out.push_back(nodes[static_cast<size_t>(n)]);
        if (n == s)
            break;
    }
    std::reverse(out.begin(), out.end());
    return out;
}
