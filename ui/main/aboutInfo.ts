// The fixed texts of the about panel. The web site is a build setting
// (VITE_FROSTPAD_WEBSITE, default in vite.config.ts).

const website: string = import.meta.env.VITE_FROSTPAD_WEBSITE ?? "";

export const aboutInfo = Object.freeze({
  aboutTitle: "关于 Frostpad",
  donationTitle: "Frostpad 现已免费使用",
  aboutDescription:
    "一个轻量、离线、自动保存的桌面笔记工具。欢迎用它快速记录灵感、待办和临时想法。",
  versionLabel: "v1.0",
  websiteLabel: website,
  websiteUrl: website,
  donationNote: "如果这个小工具对你有帮助，欢迎随缘赞赏几块钱，支持继续打磨。",
  donationQrSrc: "/donate-qr.jpg",
  donationQrAlt: "赞赏二维码（占位图）",
});
