import { act } from "react";
import { describe, expect, it, vi } from "vitest";

// The web site is a build setting; a test build names its own.
vi.hoisted(() => {
  vi.stubEnv("VITE_FROSTPAD_WEBSITE", "https://example.test/frostpad");
});

import { SETTINGS_KEY } from "../../ui/main/settings";
import { settle, type HostRequest } from "./fakeHost";
import {
  $,
  button,
  click,
  host,
  renderMainPage,
  text,
  setUpMainPageHarness,
} from "./mainPageHarness";

setUpMainPageHarness();

/** Answers that the test lets through one at a time. */
function pending() {
  const waiting: Array<{
    name: string;
    resolve: (value: unknown) => void;
    reject: (message: string) => void;
  }> = [];
  return {
    waiting,
    hold: (request: HostRequest) =>
      new Promise((resolve, reject) =>
        waiting.push({ name: request.name, resolve, reject }),
      ),
    async answer(name: string, value: unknown, failed = false) {
      const index = waiting.findIndex((w) => w.name === name);
      if (index < 0) throw new Error(`no pending ${name}`);
      const [w] = waiting.splice(index, 1);
      await act(async () => {
        if (failed) w.reject(value as string);
        else w.resolve(value);
        await settle();
      });
    },
  };
}

type Answers = Record<string, (request: HostRequest) => unknown>;

function render(answers: Answers = {}) {
  return renderMainPage((request) => {
    const answer = answers[request.name];
    if (answer) return answer(request);
    if (request.name === "list_notes") return [];
    if (request.name === "autostart.isEnabled") return false;
    if (request.name === "window.current") return { label: "main" };
    return null;
  });
}

const settingsSwitch = () =>
  $(".settings-popover .settings-switch input") as HTMLInputElement | null;

async function press(target: EventTarget) {
  await act(async () => {
    for (const type of ["pointerdown", "mousedown"]) {
      target.dispatchEvent(
        new PointerEvent(type, { bubbles: true, button: 0 }),
      );
    }
    await settle();
  });
}

async function escape(target: EventTarget = document.body) {
  await act(async () => {
    target.dispatchEvent(
      new KeyboardEvent("keydown", { key: "Escape", bubbles: true }),
    );
    await settle();
  });
}

const openPanels = () =>
  [".settings-popover", ".info-popover"].filter((s) => $(s) !== null);

describe("the settings panel", () => {
  it("has its five sections with the current choices marked", async () => {
    localStorage.setItem(SETTINGS_KEY, '{"theme":"dark","fontSize":14}');
    await render();
    await click(button("设置"));
    const panel = $(".settings-popover")!;
    expect(panel.parentElement).toBe($(".shell"));
    const headings = [...panel.querySelectorAll(".settings-heading")].map(
      (h) => [h.querySelector("strong")?.textContent, h.lastChild?.textContent],
    );
    expect(headings).toEqual([
      ["主题颜色", "切换界面明暗风格"],
      ["正文字号", "仅影响主文本编辑区"],
      ["开机自启动", "登录系统后自动运行"],
      ["恢复默认窗口", "恢复到当前屏幕下更合适的默认尺寸"],
      ["备份", "每天自动备份，也可导出为普通文件"],
    ]);
    expect(panel.querySelectorAll(":scope > .settings-section")).toHaveLength(
      5,
    );
    const choices = [...panel.querySelectorAll(".settings-choice")].map(
      (b) => `${b.textContent}${b.classList.contains("active") ? "*" : ""}`,
    );
    expect(choices).toEqual(["浅色", "深色*", "小*", "中", "大"]);
    expect(
      $(".settings-row .settings-switch > input + .settings-switch-track")
        ?.firstElementChild?.className,
    ).toBe("settings-switch-thumb");
    expect(text(".settings-note")).toBe("此项只影响本机，不依赖联网。");
    expect(button("恢复默认窗口", panel)?.className).toBe("secondary-button");
    expect(button("导出全部笔记…", panel)?.disabled).toBe(false);
    expect(button("设置")?.classList.contains("active")).toBe(true);
  });

  it("a font size choice changes only the editor size and is stored at once", async () => {
    localStorage.setItem(SETTINGS_KEY, '{"theme":"dark","fontSize":16}');
    await render();
    await click(button("设置"));
    await click(button("大"));
    const shell = $(".shell") as HTMLElement;
    expect(shell.style.getPropertyValue("--editor-font-size")).toBe("18px");
    expect(shell.classList.contains("theme-dark")).toBe(true);
    expect(localStorage.getItem(SETTINGS_KEY)).toBe(
      '{"theme":"dark","fontSize":18}',
    );
    await click(button("浅色"));
    expect(shell.classList.contains("theme-light")).toBe(true);
    expect(localStorage.getItem(SETTINGS_KEY)).toBe(
      '{"theme":"light","fontSize":18}',
    );
    expect(document.documentElement.style.colorScheme).toBe("light");
    expect(openPanels()).toEqual([".settings-popover"]);
  });
});

describe("the start-at-login switch", () => {
  it("is disabled while the state is read, then shows it", async () => {
    const gate = pending();
    await render({ "autostart.isEnabled": gate.hold });
    await click(button("设置"));
    expect(settingsSwitch()?.disabled).toBe(true);
    expect(text(".settings-note")).toBe("正在读取系统设置…");
    await gate.answer("autostart.isEnabled", true);
    expect(settingsSwitch()?.disabled).toBe(false);
    expect(settingsSwitch()?.checked).toBe(true);
    expect(text(".settings-note")).toBe("此项只影响本机，不依赖联网。");
  });

  it("enables and disables, disabled while a change runs", async () => {
    const gate = pending();
    await render({
      "autostart.enable": gate.hold,
      "autostart.disable": gate.hold,
    });
    await click(button("设置"));
    await click(settingsSwitch());
    expect(host.names()).toContain("autostart.enable");
    expect(settingsSwitch()?.disabled).toBe(true);
    expect(settingsSwitch()?.checked).toBe(false);
    expect(text(".settings-note")).toBe("正在更新开机自启动…");
    await gate.answer("autostart.enable", null);
    expect(settingsSwitch()?.checked).toBe(true);
    expect(settingsSwitch()?.disabled).toBe(false);
    expect(text(".settings-note")).toBe("此项只影响本机，不依赖联网。");

    await click(settingsSwitch());
    expect(host.names()).toContain("autostart.disable");
    await gate.answer("autostart.disable", null);
    expect(settingsSwitch()?.checked).toBe(false);
    expect($(".settings-error")).toBeNull();
  });

  it("a failing enable leaves the switch off with the fixed text, cleared on reopening", async () => {
    await render({
      "autostart.enable": () => {
        throw "Permission denied";
      },
    });
    await click(button("设置"));
    await click(settingsSwitch());
    expect(settingsSwitch()?.checked).toBe(false);
    expect(settingsSwitch()?.disabled).toBe(false);
    const error = $(".settings-error");
    expect(error?.textContent).toBe("更新开机自启动失败。");
    expect(error?.previousElementSibling?.className).toBe("settings-note");
    expect(console.error).toHaveBeenCalled();
    await click(button("设置"));
    await click(button("设置"));
    expect($(".settings-error")).toBeNull();
  });

  it("a failing read shows its text while the panel is open; the switch stays usable", async () => {
    const gate = pending();
    await render({ "autostart.isEnabled": gate.hold });
    await click(button("设置"));
    await gate.answer("autostart.isEnabled", "no session bus", true);
    expect(text(".settings-error")).toBe("读取开机自启动状态失败。");
    expect(settingsSwitch()?.checked).toBe(false);
    expect(settingsSwitch()?.disabled).toBe(false);
  });
});

describe("restoring the default window", () => {
  it("keeps the panel open and shows a failure, from the panel or the brand mark", async () => {
    let fail = false;
    await render({
      restore_default_window: () => {
        if (fail) throw "no monitor";
        return null;
      },
    });
    await click(button("设置"));
    await click(button("恢复默认窗口", $(".settings-popover")!));
    expect(host.find("restore_default_window")).toHaveLength(1);
    expect(openPanels()).toEqual([".settings-popover"]);
    expect($(".settings-error")).toBeNull();

    fail = true;
    await click($(".brand-mark-button"));
    expect(host.find("restore_default_window")).toHaveLength(2);
    expect(text(".settings-error")).toBe("恢复默认窗口失败。");
  });
});

describe("opening and closing", () => {
  it("shows at most one panel; each button toggles its own", async () => {
    await render();
    await click(button("信息"));
    expect(openPanels()).toEqual([".info-popover"]);
    expect(button("信息")?.className).toBe("window-button info-button active");
    await click(button("设置"));
    expect(openPanels()).toEqual([".settings-popover"]);
    expect(button("信息")?.className).toBe("window-button info-button");
    await click(button("设置"));
    expect(openPanels()).toEqual([]);
  });

  it("closes on Escape and on a press outside, not on a press inside or on an anchor", async () => {
    await render();
    await click(button("设置"));
    await press($(".settings-popover .settings-choice")!);
    await press($(".info-anchor")!);
    await press($(".settings-anchor")!);
    expect(openPanels()).toEqual([".settings-popover"]);
    await press($(".sidebar")!);
    expect(openPanels()).toEqual([]);

    // The shell keeps a drag region's mousedown from the page.
    await click(button("设置"));
    await act(async () => {
      $(".titlebar-drag-spacer")!.dispatchEvent(
        new PointerEvent("pointerdown", { bubbles: true }),
      );
      await settle();
    });
    expect(openPanels()).toEqual([]);

    await click(button("信息"));
    await press($(".info-popover .support-card")!);
    expect(openPanels()).toEqual([".info-popover"]);
    await escape();
    expect(openPanels()).toEqual([]);
  });

  it("takes the focus when opened from the keyboard and gives it back on Escape", async () => {
    await render();
    const gear = button("设置")!;
    await act(async () => gear.focus());
    await click(gear);
    const panel = $(".settings-popover")!;
    expect(panel.getAttribute("role")).toBe("dialog");
    expect(panel.getAttribute("aria-label")).toBe("设置");
    expect(document.activeElement?.textContent).toBe("浅色");
    await escape(document.activeElement!);
    expect(openPanels()).toEqual([]);
    expect(document.activeElement).toBe(gear);

    // Opened while the focus is elsewhere (typing), it leaves the focus there.
    const search = $(".search-field input") as HTMLInputElement;
    await act(async () => search.focus());
    await click(button("信息"));
    expect(openPanels()).toEqual([".info-popover"]);
    expect(document.activeElement).toBe(search);
  });

  it("keeps presses and clicks inside a panel from reaching the page", async () => {
    await render();
    await click(button("设置"));
    const seen: string[] = [];
    const listen = (event: Event) => seen.push(event.type);
    const types = ["pointerdown", "mousedown", "click"];
    for (const type of types) document.addEventListener(type, listen);
    try {
      await press($(".settings-popover .settings-heading")!);
      await click($(".settings-popover .settings-heading"));
      expect(seen).toEqual([]);
      await press($(".sidebar")!);
      expect(seen).toEqual(["pointerdown", "mousedown"]);
    } finally {
      for (const type of types) document.removeEventListener(type, listen);
    }
  });

  it("places the panel under its anchor and again on every resize", async () => {
    const rects = new Map<string, DOMRect>();
    vi.spyOn(Element.prototype, "getBoundingClientRect").mockImplementation(
      function (this: Element) {
        const key = this.classList.contains("shell")
          ? "shell"
          : this.classList.contains("info-anchor")
            ? "info"
            : this.classList.contains("settings-anchor")
              ? "settings"
              : "";
        return rects.get(key) ?? new DOMRect();
      },
    );
    rects.set("shell", new DOMRect(0, 0, 900, 700));
    rects.set("settings", new DOMRect(800, 20, 30, 32));
    rects.set("info", new DOMRect(760, 20, 30, 32));
    await render();
    await click(button("设置"));
    const panel = () => $(".settings-popover") as HTMLElement;
    expect([panel().style.top, panel().style.left]).toEqual(["62px", "538px"]);

    rects.set("shell", new DOMRect(0, 0, 300, 700));
    rects.set("settings", new DOMRect(200, 20, 30, 32));
    await act(async () => {
      window.dispatchEvent(new Event("resize"));
      await settle();
    });
    expect([panel().style.top, panel().style.left]).toEqual(["62px", "12px"]);

    await click(button("信息"));
    const about = $(".info-popover") as HTMLElement;
    expect([about.style.top, about.style.left]).toEqual(["62px", "12px"]);
  });
});

describe("the about panel", () => {
  it("shows the description, version, web site and donation picture", async () => {
    await render();
    await click(button("信息"));
    const panel = $(".info-popover")!;
    expect(panel.parentElement).toBe($(".shell"));
    expect(text(".info-header strong")).toBe("关于 Frostpad");
    expect(text(".info-header > :not(strong)")).toBe("Frostpad 现已免费使用");
    expect(text(".info-description")).toBe(
      "一个轻量、离线、自动保存的桌面笔记工具。欢迎用它快速记录灵感、待办和临时想法。",
    );
    const rows = [...panel.querySelectorAll(".support-card .support-row")].map(
      (row) => [
        row.querySelector(".support-label")?.textContent,
        row.querySelector(".support-value")?.textContent,
      ],
    );
    expect(rows).toEqual([
      ["版本", "v1.0"],
      ["软件官网", "https://example.test/frostpad"],
    ]);
    expect(button("打开官网", panel)?.className).toBe(
      "secondary-button support-link-button",
    );
    const image = panel.querySelector(
      ".support-qr-card > img.support-qr-image",
    ) as HTMLImageElement;
    expect(image.getAttribute("src")).toBe("/donate-qr.jpg");
    expect(image.alt).not.toBe("");
    expect(text(".support-card > .settings-note.support-note")).toBe(
      "如果这个小工具对你有帮助，欢迎随缘赞赏几块钱，支持继续打磨。",
    );
    expect(panel.querySelector("[aria-label='关闭'], .close")).toBeNull();
  });

  it("opens the web site, and shows the fixed text when that fails", async () => {
    let fail = false;
    await render({
      "opener.openUrl": () => {
        if (fail) throw "xdg-open: no handler";
        return null;
      },
    });
    await click(button("信息"));
    await click(button("打开官网"));
    expect(host.find("opener.openUrl").map((r) => r.args)).toEqual([
      { url: "https://example.test/frostpad" },
    ]);
    expect($(".info-popover .settings-error")).toBeNull();

    fail = true;
    await click(button("打开官网"));
    expect(text(".info-popover .settings-error")).toBe(
      "打开软件官网失败，请手动访问页面。",
    );
    expect(openPanels()).toEqual([".info-popover"]);
  });
});

describe("the theme of the editor's overlays", () => {
  it("follows the chosen theme even when the storage refuses to keep it", async () => {
    vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new DOMException("full", "QuotaExceededError");
    });
    await render({
      list_notes: () => [
        {
          id: 1,
          title: "一",
          content: "<p>text</p>",
          createdAt: "2025-06-01T08:00:00+00:00",
          updatedAt: "2025-06-01T08:00:00+00:00",
        },
      ],
    });
    await click($(".note-card"));
    const editor = $(".rich-editor-prosemirror")!;
    const menuTheme = async () => {
      await act(async () => {
        editor.dispatchEvent(
          new MouseEvent("contextmenu", { bubbles: true, cancelable: true }),
        );
        await settle();
      });
      const menu = document.querySelector(".editor-context-menu")!;
      const themes = ["theme-light", "theme-dark"].filter((theme) =>
        menu.matches(`.${theme} .editor-context-menu`),
      );
      await escape();
      return themes;
    };
    await click(button("设置"));
    await click(button("深色"));
    expect(localStorage.getItem(SETTINGS_KEY)).toBeNull();
    expect(await menuTheme()).toEqual(["theme-dark"]);
    expect(document.documentElement.style.colorScheme).toBe("dark");
    await click(button("设置"));
    await click(button("浅色"));
    expect(await menuTheme()).toEqual(["theme-light"]);
    expect(document.documentElement.style.colorScheme).toBe("light");
  });
});
