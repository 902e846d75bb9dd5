/** The global shortcut as the page shows it; fixed in the page, not asked of the host. */
export function hotkeyText(platform: string): string {
  return /mac/i.test(platform) ? "Command + Option + G" : "Ctrl + Alt + G";
}
