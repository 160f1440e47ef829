#include "demo/DemoSite.h"

#include <array>
#include <exception>
#include <string_view>
#include <vector>

#include "loopback/LoopbackServer.h"

namespace corvanel::demo {
namespace {

// The sample company is made up; its pages read like a small firm's site.
constexpr std::string_view kCompany = "云栈仓储科技";

struct Section {
  std::string_view path;  // "/news/"
  std::string_view name;
  std::string_view blurb;
  std::vector<std::string_view> titles;  // its articles: path + "1.html" and so on
};

const std::vector<Section>& Sections() {
  static const std::vector<Section> sections = {
      {"/news/",
       "新闻动态",
       "公司的最新消息、活动与公告。",
       {"公司发布新一代智能仓储系统", "第三季度客户满意度调查结果公布",
        "我们参加了年度物流科技博览会", "新版官网正式上线", "春节假期服务安排通知",
        "与高校共建仓储物流联合实验室"}},
      {"/products/",
       "产品中心",
       "从货架到软件，覆盖仓库作业的每一个环节。",
       {"智能货架", "自动分拣机", "仓储管理软件", "手持扫码终端", "温湿度监测仪", "无人搬运车"}},
      {"/cases/",
       "成功案例",
       "不同行业的客户如何用我们的方案提升效率。",
       {"某电商平台华东仓改造", "冷链物流中心温控项目", "医药流通企业追溯系统", "跨境电商保税仓",
        "汽车零部件入厂物流"}},
      {"/blog/",
       "技术博客",
       "工程师写给仓库管理者的实用文章。",
       {"如何规划仓库的库位编码", "条码与射频识别怎么选", "拣货路径优化入门",
        "从零搭建库存盘点流程", "仓储数据看板的十个指标", "小型仓库也能用的自动化方案"}},
  };
  return sections;
}

std::string ArticlePath(const Section& section, std::size_t index) {
  return std::string(section.path) + std::to_string(index + 1) + ".html";
}

std::string Link(std::string_view href, std::string_view label) {
  std::string link = "<a href=\"";
  link.append(href).append("\">").append(label).append("</a>");
  return link;
}

// Every page shares its head, navigation and footer; the footer holds the
// links a crawl must not submit.
std::string Page(std::string_view title, std::string_view body) {
  std::string html = "<!DOCTYPE html>\n<html lang=\"zh-CN\">\n<head>\n<meta charset=\"utf-8\">\n";
  html.append("<title>").append(title).append(" - ").append(kCompany).append("</title>\n");
  html.append("<link rel=\"stylesheet\" href=\"/css/site.css\">\n");
  html.append("<link rel=\"icon\" href=\"/favicon.ico\">\n</head>\n<body id=\"top\">\n<header>");
  html.append(Link("/", kCompany)).append("\n<nav>");
  for (const Section& section : Sections())
    html.append(Link(section.path, section.name)).append(" ");
  html.append(Link("/about.html", "关于我们")).append(" ");
  html.append(Link("/contact.html", "联系我们")).append("</nav>\n</header>\n<main>\n");
  html.append(body);
  html.append("</main>\n<footer>\n<p>服务热线：").append(Link("tel:400-800-1234", "400-800-1234"));
  html.append(" · ").append(Link("#top", "回到顶部"));
  html.append(" · ").append(Link("javascript:void(0)", "收藏本站")).append("</p>\n");
  html.append("<p>友情链接：").append(Link("https://www.example.org/", "仓储物流行业协会"));
  html.append("</p>\n<p><img src=\"/img/logo.png\" alt=\"\"> © ").append(kCompany);
  html.append(" 版权所有</p>\n</footer>\n</body>\n</html>\n");
  return html;
}

std::string HomePage() {
  std::string body = "<h1>让每一个仓库都更聪明</h1>\n<p>";
  body.append(kCompany).append(
      "专注仓储自动化十余年，为制造、零售与物流企业提供软硬件一体的方案。</p>\n");
  for (const Section& section : Sections()) {
    body.append("<h2>").append(Link(section.path, section.name)).append("</h2>\n<ul>\n");
    for (std::size_t i = 0; i < 2 && i < section.titles.size(); ++i) {
      body.append("<li>")
          .append(Link(ArticlePath(section, i), section.titles[i]))
          .append("</li>\n");
    }
    body.append("</ul>\n");
  }
  return Page("首页", body);
}

std::string SectionPage(const Section& section) {
  std::string body = "<h1>";
  body.append(section.name).append("</h1>\n<p>").append(section.blurb).append("</p>\n<ul>\n");
  for (std::size_t i = 0; i < section.titles.size(); ++i) {
    body.append("<li>").append(Link(ArticlePath(section, i), section.titles[i])).append("</li>\n");
  }
  body.append("</ul>\n");
  return Page(section.name, body);
}

std::string ArticlePage(const Section& section, std::size_t index) {
  const std::string_view title = section.titles[index];
  std::string body = "<p>当前位置：";
  body.append(Link("/", "首页")).append(" &gt; ").append(Link(section.path, section.name));
  body.append("</p>\n<article>\n<h1>").append(title).append("</h1>\n");
  body.append("<p>")
      .append(title)
      .append("。本文介绍背景、做法与效果，")
      .append("帮助您在自己的仓库中少走弯路。</p>\n");
  body.append("<p>如需了解更多，欢迎")
      .append(Link("/contact.html", "联系我们"))
      .append("，我们的顾问会在一个工作日内回复。</p>\n</article>\n<p>");
  if (index > 0) {
    body.append("上一篇：")
        .append(Link(ArticlePath(section, index - 1), section.titles[index - 1]));
    body.append(" ");
  }
  if (index + 1 < section.titles.size()) {
    body.append("下一篇：")
        .append(Link(ArticlePath(section, index + 1), section.titles[index + 1]));
  }
  body.append("</p>\n");
  return Page(title, body);
}

std::map<std::string, std::string> BuildPages() {
  std::map<std::string, std::string> pages;
  pages["/"] = HomePage();
  for (const Section& section : Sections()) {
    pages[std::string(section.path)] = SectionPage(section);
    for (std::size_t i = 0; i < section.titles.size(); ++i) {
      pages[ArticlePath(section, i)] = ArticlePage(section, i);
    }
  }
  pages["/about.html"] =
      Page("关于我们",
           "<h1>关于我们</h1>\n<p>我们是一家成立于杭州的仓储科技公司，团队八十余人，"
           "服务客户遍布全国二十多个省市。</p>\n");
  pages["/contact.html"] = Page("联系我们",
                                "<h1>联系我们</h1>\n<p>地址：浙江省杭州市滨江区示例路 88 号</p>\n"
                                "<p>邮箱：hello@example.org（工作日 9:00—18:00）</p>\n");
  return pages;
}

constexpr std::string_view kStyleSheet =
    "body{font-family:sans-serif;margin:0 auto;max-width:60em}nav a{margin-right:1em}\n";

}  // namespace

DemoSite::DemoSite() : m_pages(BuildPages()) {}

DemoSite::~DemoSite() { Stop(); }

app::Result<std::unique_ptr<DemoSite>> DemoSite::Start() {
  std::unique_ptr<DemoSite> site(new DemoSite());
  try {
    site->m_server = std::make_unique<loopback::LoopbackServer>(loopback::Scheme::kHttp);
  } catch (const std::exception& error) {
    return app::AppError{app::AppError::Code::kCannotListen,
                         std::string("cannot serve the sample site: ") + error.what()};
  }
  const std::map<std::string, std::string>* pages = &site->m_pages;
  site->m_server->SetDefaultHandler([pages](const loopback::RecordedRequest& request) {
    const std::string path = request.Path();
    if (path == "/css/site.css") {
      return loopback::Response::Ok(std::string(kStyleSheet), "text/css; charset=utf-8");
    }
    const auto page = pages->find(path);
    if (page == pages->end()) {
      loopback::Response missing =
          loopback::Response::WithStatus(404, Page("页面不存在", "<h1>页面不存在</h1>\n"));
      missing.headerLines.push_back("Content-Type: text/html; charset=utf-8");
      return missing;
    }
    return loopback::Response::Ok(page->second);
  });
  return site;
}

text::Utf8Text DemoSite::Address() const { return m_server->Origin() + "/"; }

text::TextList DemoSite::PageAddresses() const {
  const std::string origin = m_server->Origin();
  text::TextList addresses;
  addresses.reserve(m_pages.size());
  for (const auto& [path, html] : m_pages) addresses.push_back(origin + path);
  return addresses;
}

std::size_t DemoSite::RequestCount() const { return m_server->RequestCount(); }

void DemoSite::Stop() {
  if (m_server) m_server->Stop();
}

}  // namespace corvanel::demo
