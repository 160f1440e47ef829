#include "app/HistoryReport.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <vector>

#include "crawler/SitemapWriter.h"

namespace corvanel::app {
namespace {

using history::LocalDay;

// One colour per target, in the order the targets are listed; distinct in
// colour and in lightness, so a grey print still tells them apart.
constexpr std::string_view kColours[] = {"#2563c9", "#e07b24", "#2e9a5a",
                                         "#8a4fc0", "#c23b32", "#6b7280"};

constexpr int kWidth = 960;
constexpr int kLeft = 64;
constexpr int kRight = 16;
constexpr int kTop = 14;
constexpr int kBottom = 36;
constexpr int kPlotWidth = kWidth - kLeft - kRight;

// Text from outside (a reason an answer gave) is shown, never read as
// markup: the sitemap writer's escaping serves HTML as well.
std::string Escaped(std::string_view text) { return crawler::XmlEscaped(text); }

std::string Number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", value);
  std::string number = text;
  if (number.ends_with(".0")) number.resize(number.size() - 2);
  return number;
}

// The top of a value axis: the first round number at least `max` (1 to
// 10, then 12, 15, 20, 25, 30, 40, 50, 60, 80 times a power of ten), so the
// tallest bar fills most of the chart.
std::int64_t AxisTop(std::int64_t max) {
  for (const std::int64_t small : {1, 2, 3, 4, 5, 6, 8, 10}) {
    if (small >= max) return small;
  }
  for (std::int64_t power = 1;; power *= 10) {
    for (const std::int64_t step : {12, 15, 20, 25, 30, 40, 50, 60, 80, 100}) {
      if (step * power >= max) return step * power;
    }
  }
}

// A target's values, one per day of the report (nullopt: nothing known).
struct Series {
  std::string target;
  std::string_view colour;
  std::vector<std::optional<std::int64_t>> values;
};

struct Frame {
  int height = 0;
  std::int64_t top = 1;
  double Y(std::int64_t value) const {
    const int plot = height - kTop - kBottom;
    return kTop + plot - static_cast<double>(value) / static_cast<double>(top) * plot;
  }
};

// The axes, the grid and the days under them.
void Axes(const Frame& frame, const std::vector<LocalDay>& days, std::string& svg) {
  const double slot = static_cast<double>(kPlotWidth) / static_cast<double>(days.size());
  // Whole numbers at even steps: as many as divide the top of 5, 4, 2 or 1.
  int ticks = 1;
  for (const int count : {5, 4, 2}) {
    if (frame.top % count == 0) {
      ticks = count;
      break;
    }
  }
  for (int tick = 0; tick <= ticks; ++tick) {
    const std::int64_t value = frame.top * tick / ticks;
    const std::string y = Number(frame.Y(value));
    svg += "<line class=\"grid\" x1=\"" + std::to_string(kLeft) + "\" x2=\"" +
           std::to_string(kLeft + kPlotWidth) + "\" y1=\"" + y + "\" y2=\"" + y + "\"/>";
    svg += "<text class=\"tick\" x=\"" + std::to_string(kLeft - 6) + "\" y=\"" + y +
           "\" text-anchor=\"end\" dominant-baseline=\"middle\">" + std::to_string(value) +
           "</text>";
  }
  const std::size_t every = (days.size() + 11) / 12;
  for (std::size_t i = 0; i < days.size(); i += every) {
    const std::string text = history::DayText(days[i]).substr(5);  // MM-dd
    svg += "<text class=\"day\" x=\"" + Number(kLeft + slot * (static_cast<double>(i) + 0.5)) +
           "\" y=\"" + std::to_string(frame.height - kBottom + 18) + "\" text-anchor=\"middle\">" +
           text + "</text>";
  }
}

std::string SvgOpen(std::string_view chart, int height) {
  return "<svg class=\"chart\" data-chart=\"" + std::string(chart) +
         "\" xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 " + std::to_string(kWidth) + " " +
         std::to_string(height) + "\" width=\"" + std::to_string(kWidth) + "\" height=\"" +
         std::to_string(height) + "\" role=\"img\">";
}

std::int64_t MaxOf(const std::vector<Series>& series) {
  std::int64_t max = 0;
  for (const Series& one : series) {
    for (const auto& value : one.values) max = std::max(max, value.value_or(0));
  }
  return max;
}

std::string Legend(const std::vector<Series>& series) {
  std::string legend = "<p class=\"legend\">";
  for (const Series& one : series) {
    legend += "<span><i style=\"background:" + std::string(one.colour) + "\"></i>" +
              Escaped(one.target) + "</span>";
  }
  return legend + "</p>";
}

// Bars, each day a group with one bar per target.
std::string BarChart(std::string_view chart, std::string_view what,
                     const std::vector<LocalDay>& days, const std::vector<Series>& series) {
  const Frame frame{.height = 260, .top = AxisTop(MaxOf(series))};
  std::string svg = SvgOpen(chart, frame.height);
  Axes(frame, days, svg);
  const double slot = static_cast<double>(kPlotWidth) / static_cast<double>(days.size());
  const double width = slot * 0.8 / static_cast<double>(std::max<std::size_t>(series.size(), 1));
  for (std::size_t s = 0; s < series.size(); ++s) {
    for (std::size_t i = 0; i < days.size(); ++i) {
      const std::int64_t value = series[s].values[i].value_or(0);
      if (value <= 0) continue;
      const double x =
          kLeft + slot * static_cast<double>(i) + slot * 0.1 + width * static_cast<double>(s);
      const double y = frame.Y(value);
      const std::string day = history::DayText(days[i]);
      svg += "<rect class=\"bar\" data-target=\"" + Escaped(series[s].target) + "\" data-day=\"" +
             day + "\" data-value=\"" + std::to_string(value) + "\" x=\"" + Number(x) + "\" y=\"" +
             Number(y) + "\" width=\"" + Number(width) + "\" height=\"" + Number(frame.Y(0) - y) +
             "\" fill=\"" + std::string(series[s].colour) + "\"><title>" + day + " " +
             Escaped(series[s].target) + ": " + std::to_string(value) + " " + std::string(what) +
             "</title></rect>";
    }
  }
  return Legend(series) + svg + "</svg>";
}

// A line per target through the days it has a value, a point at each.
std::string LineChart(std::string_view chart, std::string_view what,
                      const std::vector<LocalDay>& days, const std::vector<Series>& series) {
  const Frame frame{.height = 220, .top = AxisTop(MaxOf(series))};
  std::string svg = SvgOpen(chart, frame.height);
  Axes(frame, days, svg);
  const double slot = static_cast<double>(kPlotWidth) / static_cast<double>(days.size());
  for (const Series& one : series) {
    std::string points;
    std::string dots;
    const auto endLine = [&] {
      // A day without a value breaks the line: nothing was told that day.
      if (points.find(' ') != std::string::npos) {
        svg += "<polyline class=\"line\" data-target=\"" + Escaped(one.target) +
               "\" fill=\"none\" stroke=\"" + std::string(one.colour) + "\" points=\"" + points +
               "\"/>";
      }
      points.clear();
    };
    for (std::size_t i = 0; i < days.size(); ++i) {
      if (!one.values[i].has_value()) {
        endLine();
        continue;
      }
      const std::string x = Number(kLeft + slot * (static_cast<double>(i) + 0.5));
      const std::string y = Number(frame.Y(*one.values[i]));
      if (!points.empty()) points += ' ';
      points += x + "," + y;
      const std::string day = history::DayText(days[i]);
      dots += "<circle class=\"point\" data-target=\"" + Escaped(one.target) + "\" data-day=\"" +
              day + "\" data-value=\"" + std::to_string(*one.values[i]) + "\" cx=\"" + x +
              "\" cy=\"" + y + "\" r=\"3\" fill=\"" + std::string(one.colour) + "\"><title>" + day +
              " " + Escaped(one.target) + ": " + std::to_string(*one.values[i]) + " " +
              std::string(what) + "</title></circle>";
    }
    endLine();
    svg += dots;
  }
  const bool told = std::any_of(series.begin(), series.end(), [](const Series& one) {
    return std::any_of(one.values.begin(), one.values.end(),
                       [](const auto& value) { return value.has_value(); });
  });
  if (!told) {
    svg += "<text class=\"label\" x=\"" + std::to_string(kLeft + kPlotWidth / 2) + "\" y=\"" +
           std::to_string(frame.height / 2) +
           "\" text-anchor=\"middle\">nothing known in these days</text>";
  }
  return Legend(series) + svg + "</svg>";
}

struct FailureRow {
  std::string target;
  std::string_view colour;
  std::string reason;
  std::int64_t count = 0;
};

// One bar per target and reason, the longest first.
std::string FailureChart(std::vector<FailureRow> rows) {
  if (rows.empty()) return "<p class=\"none\">No failures in these days.</p>";
  std::stable_sort(rows.begin(), rows.end(),
                   [](const auto& a, const auto& b) { return a.count > b.count; });
  constexpr int kRow = 26;
  constexpr int kLabel = 300;
  const int height = kTop + kRow * static_cast<int>(rows.size()) + 8;
  std::string svg = SvgOpen("failures", height);
  const std::int64_t top = rows.front().count;
  const double room = kWidth - kLabel - kRight - 60;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const FailureRow& row = rows[i];
    const int y = kTop + kRow * static_cast<int>(i);
    const double width =
        std::max(1.0, room * static_cast<double>(row.count) / static_cast<double>(top));
    svg += "<text class=\"label\" x=\"" + std::to_string(kLabel - 8) + "\" y=\"" +
           std::to_string(y + kRow / 2) + "\" text-anchor=\"end\" dominant-baseline=\"middle\">" +
           Escaped(row.target) + " · " + Escaped(row.reason) + "</text>";
    svg += "<rect class=\"bar\" data-target=\"" + Escaped(row.target) + "\" data-reason=\"" +
           Escaped(row.reason) + "\" data-value=\"" + std::to_string(row.count) + "\" x=\"" +
           std::to_string(kLabel) + "\" y=\"" + std::to_string(y + 4) + "\" width=\"" +
           Number(width) + "\" height=\"" + std::to_string(kRow - 8) + "\" fill=\"" +
           std::string(row.colour) + "\"/>";
    svg += "<text class=\"count\" x=\"" + Number(kLabel + width + 6) + "\" y=\"" +
           std::to_string(y + kRow / 2) + "\" dominant-baseline=\"middle\">" +
           std::to_string(row.count) + "</text>";
  }
  return svg + "</svg>";
}

std::string Cell(const std::optional<std::int64_t>& value) {
  return "<td>" + (value.has_value() ? std::to_string(*value) : std::string("–")) + "</td>";
}

constexpr std::string_view kStyle = R"css(
body{font:14px/1.45 system-ui,-apple-system,"Segoe UI",sans-serif;color:#1f2933;margin:24px auto;max-width:1000px;padding:0 16px}
h1{font-size:22px;margin:0 0 4px}h2{font-size:18px;margin:28px 0 4px;border-bottom:1px solid #d9dee4}
h3{font-size:15px;margin:18px 0 2px}.period{color:#52606d;margin:0 0 12px}
.totals{border-collapse:collapse;margin:6px 0}.totals td,.totals th{padding:2px 12px 2px 0;text-align:right}
.totals th:first-child,.totals td:first-child{text-align:left}
.legend{margin:2px 0;font-size:13px}.legend span{margin-right:14px}
.legend i{display:inline-block;width:10px;height:10px;margin-right:5px;border-radius:2px}
svg.chart{display:block;max-width:100%;height:auto}
.grid{stroke:#e4e7eb;stroke-width:1}.tick,.day,.label,.count{font-size:12px;fill:#52606d}
.line{stroke-width:2}.none{color:#52606d}
details{margin:8px 0}table.days{border-collapse:collapse;font-size:13px}
table.days td,table.days th{border-bottom:1px solid #eef0f2;padding:2px 10px;text-align:right}
)css";

}  // namespace

history::Result<std::string> HistoryReportHtml(history::SiteHistory& siteHistory,
                                               const HistoryReportOptions& options) {
  history::Result<std::vector<history::SiteHistory::TargetRow>> targets = siteHistory.Targets();
  if (!targets) return targets.Error();
  const int count = std::max(options.days, 1);
  const LocalDay first = options.today - count + 1;
  std::vector<LocalDay> days;
  for (LocalDay day = first; day <= options.today; ++day) days.push_back(day);
  const std::string wanted = options.site.has_value() ? history::SiteOf(*options.site) : "";

  std::map<std::string, std::vector<history::SiteHistory::TargetRow>> sites;
  for (const auto& target : *targets) {
    if (options.site.has_value() && target.site != wanted) continue;
    sites[target.site].push_back(target);
  }

  std::string html;
  html += "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">";
  html += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">";
  html += "<title>Corvanel: site history</title><style>";
  html += kStyle;
  html += "</style></head><body>\n<h1>Site history</h1>";
  html += "<p class=\"period\">" + history::DayText(first) + " to " +
          history::DayText(options.today) + " (" + std::to_string(count) + " days)</p>\n";
  if (sites.empty()) html += "<p class=\"none\">No history of a site in this folder yet.</p>";

  for (const auto& [site, rows] : sites) {
    std::vector<Series> accepted;
    std::vector<Series> quota;
    std::vector<Series> backlog;
    std::vector<FailureRow> failures;
    std::vector<std::vector<history::SiteHistory::Day>> perTarget;
    for (std::size_t t = 0; t < rows.size(); ++t) {
      const std::string_view colour = kColours[t % std::size(kColours)];
      history::Result<std::vector<history::SiteHistory::Day>> found =
          siteHistory.Days(rows[t].id, first, options.today);
      if (!found) return found.Error();
      Series a{rows[t].name, colour, std::vector<std::optional<std::int64_t>>(days.size())};
      Series q = a;
      Series b = a;
      for (const auto& day : *found) {
        const auto i = static_cast<std::size_t>(day.day - first);
        a.values[i] = day.accepted;
        q.values[i] = day.remain;
        if (day.backlogOverQuota || day.backlogCap || day.backlogDeferred) {
          b.values[i] = day.backlogOverQuota.value_or(0) + day.backlogCap.value_or(0) +
                        day.backlogDeferred.value_or(0);
        }
      }
      accepted.push_back(std::move(a));
      quota.push_back(std::move(q));
      backlog.push_back(std::move(b));
      perTarget.push_back(std::move(*found));

      history::Result<std::vector<history::SiteHistory::Failure>> failed =
          siteHistory.Failures(rows[t].id, first, options.today);
      if (!failed) return failed.Error();
      std::map<std::string, std::int64_t> byReason;
      for (const auto& failure : *failed) byReason[failure.reason] += failure.count;
      for (const auto& [reason, number] : byReason) {
        failures.push_back({rows[t].name, colour, reason, number});
      }
    }

    html += "<section class=\"site\" data-site=\"" + Escaped(site) + "\"><h2>" + Escaped(site) +
            "</h2>";
    html +=
        "<table class=\"totals\"><tr><th>target</th><th>sent</th><th>accepted</th>"
        "<th>quota left, last told</th><th>backlog, last</th></tr>";
    for (std::size_t t = 0; t < rows.size(); ++t) {
      std::int64_t sent = 0;
      std::int64_t taken = 0;
      std::optional<std::int64_t> lastQuota;
      std::optional<std::int64_t> lastBacklog;
      for (const auto& day : perTarget[t]) {
        sent += day.sent;
        taken += day.accepted;
        if (day.remain.has_value()) lastQuota = day.remain;
      }
      for (const auto& value : backlog[t].values) {
        if (value.has_value()) lastBacklog = value;
      }
      html += "<tr data-target=\"" + Escaped(rows[t].name) + "\"><td>" + Escaped(rows[t].name) +
              "</td><td>" + std::to_string(sent) + "</td><td>" + std::to_string(taken) + "</td>" +
              Cell(lastQuota) + Cell(lastBacklog) + "</tr>";
    }
    html += "</table>";
    html += "<h3>Accepted per day</h3>" + BarChart("accepted", "accepted", days, accepted);
    html += "<h3>Quota left per day</h3>" + LineChart("quota", "left", days, quota);
    html += "<h3>Backlog over time</h3>" + LineChart("backlog", "waiting", days, backlog);
    html += "<h3>Failures by reason</h3>" + FailureChart(failures);

    for (std::size_t t = 0; t < rows.size(); ++t) {
      html += "<details><summary>" + Escaped(rows[t].name) +
              ": the days</summary><table class=\"days\" data-target=\"" + Escaped(rows[t].name) +
              "\"><tr><th>day</th><th>sent</th><th>accepted</th><th>quota left</th>"
              "<th>backlog</th></tr>";
      for (const auto& day : perTarget[t]) {
        const auto i = static_cast<std::size_t>(day.day - first);
        html += "<tr><td>" + history::DayText(day.day) + "</td><td>" + std::to_string(day.sent) +
                "</td><td>" + std::to_string(day.accepted) + "</td>" + Cell(day.remain) +
                Cell(backlog[t].values[i]) + "</tr>";
      }
      html += "</table></details>";
    }
    if (!failures.empty()) {
      html +=
          "<details><summary>Failures</summary><table class=\"days\"><tr><th>target</th>"
          "<th>reason</th><th>count</th></tr>";
      for (const FailureRow& row : failures) {
        html += "<tr><td>" + Escaped(row.target) + "</td><td>" + Escaped(row.reason) + "</td><td>" +
                std::to_string(row.count) + "</td></tr>";
      }
      html += "</table></details>";
    }
    html += "</section>\n";
  }
  html += "</body></html>\n";
  return html;
}

}  // namespace corvanel::app
