#pragma once
// The taxiways of an airport layout as a graph: their points are the nodes (points of different
// taxiways within 1 m of each other are one node), their legs the edges. Routes go along the
// shortest way between two points, each first taken to the nearest point of the nearest leg.
#include <vector>

#include "tools/lib/e2e/airportlayout.h"

class TaxiGraph {
public:
    explicit TaxiGraph(const AirportLayout& layout);

    bool empty() const { return m_edges.empty(); }
    // The point of the nearest leg closest to p; p itself when there is no taxiway.
    LocalPoint nearestPoint(const LocalPoint& p) const;
    // The way from the point of the network nearest to `from` to the one nearest to `to`: those
    // two points with the nodes between them; empty when there is no taxiway or no connection.
    std::vector<LocalPoint> route(const LocalPoint& from, const LocalPoint& to) const;

private:
    struct Edge {
        int a, b;
    };
    // Splits the nearest edge at the projection of p; returns the new node (or an end node when
    // the projection falls on it).
    static int lf_insert(std::vector<LocalPoint>& nodes, std::vector<Edge>& edges, const LocalPoint& p);

    std::vector<LocalPoint> m_nodes;
    std::vector<Edge> m_edges;
};
